// Shrink encoder. It keeps a mirror of the decoder's dictionary. The decoder
// adds (previous code, first byte of the current string) only when it reads
// the current code; the encoder knows that byte one step earlier, when the
// next string starts. Without partial clears it adds the entry then, as
// plain LZW does. With them, the mirror adds each entry at the decoder's
// moment, since a clear between two codes changes which code the entry gets;
// partial clears are sent right after a literal, once every code but 8192 is
// taken: 8192 can never be sent in 13 bits and decoders disagree on whether
// it exists, so the stream never lets it be assigned.
#include "tests/support/shrink_encoder.h"

#include <stdexcept>
#include <vector>

#include "tests/support/bit_writer.h"

namespace {

constexpr int kControl = 256;
constexpr int kFirstFree = 257;
constexpr int kLastCode = 8192;  // in the decoder's tables, but no 13-bit code names it

class Shrinker {
 public:
  explicit Shrinker(const ShrinkOptions& options)
      : options_(options), child_(size_t(kLastCode + 1) * 256, 0), prefix_(kLastCode + 1, 0),
        suffix_(kLastCode + 1, 0), first_(kLastCode + 1, 0) {
    for (int c = kFirstFree; c <= kLastCode; ++c) free_.push_back(uint16_t(c));
  }

  Bytes Encode(const uint8_t* data, size_t size) {
    bits_.Reserve(size / 2 + 16);
    size_t start = 0;  // where the string of `current` begins
    int current = data[0];
    size_t i = 1;
    while (i < size) {
      int next = child_[size_t(current) * 256 + data[i]];
      if (next != 0) {
        current = next;
        ++i;
        continue;
      }
      if (options_.partialClears && current >= 256 && NextAddTakesLastCode()) {
        // The clear must follow this code at once, and only a literal is
        // safe to clear after: send the string's first byte alone instead.
        Emit(data[start]);
        i = ++start;
        current = data[i++];
        continue;
      }
      Emit(current);
      if (!options_.partialClears) AddCode(current, data[i]);
      start = i;
      current = data[i++];
    }
    Emit(current);
    return bits_.Take();
  }

 private:
  int FirstByte(int code) const { return code < 256 ? code : first_[code]; }

  // True when the decoder's next entry takes the last code below 8192.
  bool NextAddTakesLastCode() const {
    return old_ >= 0 && nextFree_ + 2 == free_.size() && free_.back() == kLastCode;
  }

  void Emit(int code) {
    while (code >= (1 << width_)) {  // the decoder widens only when told to
      bits_.Put(kControl, width_);
      bits_.Put(1, width_);
      ++width_;
    }
    bits_.Put(uint32_t(code), width_);
    if (!options_.partialClears) return;
    if (old_ >= 0) AddCode(old_, FirstByte(code));
    old_ = code;
    // A partial clear frees leaves, and the decoder's next entry extends
    // `old`: clearing right after a literal keeps that prefix alive.
    if (clearWanted_ && code < 256) {
      bits_.Put(kControl, width_);
      bits_.Put(2, width_);
      PartialClear();
    }
  }

  void AddCode(int prefix, int byte) {
    if (nextFree_ >= free_.size()) return;  // the decoder adds nothing either
    int code = free_[nextFree_++];
    prefix_[code] = uint16_t(prefix);
    suffix_[code] = uint8_t(byte);
    first_[code] = uint8_t(FirstByte(prefix));
    uint16_t& slot = child_[size_t(prefix) * 256 + byte];
    // A duplicate string keeps its first code; 8192 can never be sent.
    if (slot == 0 && code != kLastCode) slot = uint16_t(code);
    if (nextFree_ + 1 >= free_.size()) clearWanted_ = true;
  }

  // Issued when every code but 8192 is in use, so the leaves are the codes
  // of 257 to 8191 that no other code names as its prefix; they become free
  // in ascending order, followed by 8192 as the decoder's list has it.
  void PartialClear() {
    std::vector<bool> hasChild(kLastCode + 1, false);
    for (int c = kFirstFree; c < kLastCode; ++c)
      if (prefix_[c] >= kFirstFree) hasChild[prefix_[c]] = true;
    free_.clear();
    nextFree_ = 0;
    for (int c = kFirstFree; c < kLastCode; ++c) {
      if (hasChild[c]) continue;
      uint16_t& slot = child_[size_t(prefix_[c]) * 256 + suffix_[c]];
      if (slot == c) slot = 0;
      free_.push_back(uint16_t(c));
    }
    free_.push_back(kLastCode);
    clearWanted_ = false;
  }

  ShrinkOptions options_;
  BitWriter bits_;
  std::vector<uint16_t> child_;   // (prefix code, byte) -> code; 0 = none
  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> suffix_;
  std::vector<uint8_t> first_;    // first byte of each code's string
  std::vector<uint16_t> free_;    // the decoder's free list, ascending
  size_t nextFree_ = 0;
  int width_ = 9;
  int old_ = -1;                  // the code sent last (with partial clears)
  bool clearWanted_ = false;
};

}  // namespace

Bytes ShrinkEncode(const uint8_t* data, size_t size, const ShrinkOptions& options) {
  if (size == 0) throw std::invalid_argument("a shrunk stream holds at least one byte");
  return Shrinker(options).Encode(data, size);
}
