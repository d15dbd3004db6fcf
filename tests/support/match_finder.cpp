// The hash-chain match finder of the test encoders.
#include "tests/support/match_finder.h"

namespace {
// Searches chains of earlier positions with the same prefix hash, newest first, until the step
// count, the distance limit or a full-length match stops it. head_ covers the whole input, while
// previous_ is a ring whose slot is overwritten when the position ringMask_ + 1 further on is
// inserted. Find inserts its own position after searching, and Skip must be called for positions
// the caller jumps over.
constexpr uint32_t kHashBits = 15;

// The result is a power of two, so that size - 1 works as an index mask, and strictly above the
// distance: 4095 gives 4096, 4096 gives 8192.
size_t RingSizeAbove(uint32_t distance) {
  size_t size = 1;
  while (size <= distance) size <<= 1;
  return size;
}
}  // namespace

MatchFinder::MatchFinder(const uint8_t* data, size_t size, const MatchLimits& limits)
    : data_(data),
      size_(size),
      limits_(limits),
      head_(size_t(1) << kHashBits, -1),
      previous_(RingSizeAbove(limits.maxDistance), -1),
      ringMask_(previous_.size() - 1) {}

uint32_t MatchFinder::Hash(size_t pos) const {
  uint32_t v = uint32_t(data_[pos]) | uint32_t(data_[pos + 1]) << 8 | uint32_t(data_[pos + 2]) << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Skip(size_t pos) {
  if (pos + 3 > size_) return;
  uint32_t h = Hash(pos);
  previous_[pos & ringMask_] = head_[h];
  head_[h] = int64_t(pos);
}

MatchFinder::Match MatchFinder::Find(size_t pos) {
  Match best;
  if (pos + 3 > size_) return best;
  size_t limit = size_ - pos;
  if (limit > limits_.maxLength) limit = limits_.maxLength;
  int steps = limits_.searchSteps;
  for (int64_t candidate = head_[Hash(pos)]; candidate >= 0 && steps-- > 0;
       candidate = previous_[size_t(candidate) & ringMask_]) {
    uint32_t distance = uint32_t(pos - size_t(candidate));
    if (distance > limits_.maxDistance) break;
    uint32_t length = 0;
    while (length < limit && data_[size_t(candidate) + length] == data_[pos + length]) ++length;
    if (length > best.length) {
      best.length = length;
      best.distance = distance;
      if (length == limit) break;
    }
  }
  Skip(pos);
  if (best.length < limits_.minLength) return Match{};
  return best;
}
