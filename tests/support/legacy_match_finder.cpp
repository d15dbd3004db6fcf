// The hash-chain match finder of the legacy test encoders.
#include "tests/support/legacy_match_finder.h"

namespace {
// Finds the longest earlier repeat of the bytes at a position by walking a chain of positions
// whose 3-byte prefixes hash alike. head_ holds the newest position for a hash and previous_ links
// a position to the one inserted before it, with -1 ending the chain. Find searches before it
// inserts, so a position is not offered as its own match.
constexpr uint32_t kHashBits = 15;
constexpr int kChainLimit = 128;
}  // namespace

LegacyMatchFinder::LegacyMatchFinder(const Bytes& data, uint32_t maxDistance, uint32_t minLength,
                                     uint32_t maxLength)
    : data_(data),
      maxDistance_(maxDistance),
      minLength_(minLength),
      maxLength_(maxLength),
      head_(size_t(1) << kHashBits, -1),
      previous_(data.size(), -1) {}

uint32_t LegacyMatchFinder::Hash(size_t pos) const {
  uint32_t v = uint32_t(data_[pos]) | uint32_t(data_[pos + 1]) << 8 | uint32_t(data_[pos + 2]) << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

void LegacyMatchFinder::Skip(size_t pos) {
  if (pos + 3 > data_.size()) return;
  uint32_t h = Hash(pos);
  previous_[pos] = head_[h];
  head_[h] = int64_t(pos);
}

LegacyMatch LegacyMatchFinder::Find(size_t pos) {
  LegacyMatch best;
  if (pos + 3 > data_.size()) return best;
  size_t limit = data_.size() - pos;
  if (limit > maxLength_) limit = maxLength_;
  int chain = kChainLimit;
  for (int64_t candidate = head_[Hash(pos)]; candidate >= 0 && chain-- > 0;
       candidate = previous_[size_t(candidate)]) {
    uint32_t distance = uint32_t(pos - size_t(candidate));
    // Positions are inserted in ascending order, so the rest of the chain lies even farther back.
    if (distance > maxDistance_) break;
    // Equal hashes don't prove equal bytes, so comparison starts at the first byte; a match may
    // overlap pos.
    uint32_t length = 0;
    while (length < limit && data_[size_t(candidate) + length] == data_[pos + length]) ++length;
    if (length > best.length) {
      best.length = length;
      best.distance = distance;
      if (length == limit) break;
    }
  }
  Skip(pos);
  if (best.length < minLength_) return LegacyMatch{};
  return best;
}
