// An LSB-first bit writer, the bit order of every ZIP method.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Appends the low `count` bits of `value` (count at most 32), bit 0 first.
  void Put(uint32_t value, int count) {
    bits_ |= uint64_t(value & ((1ull << count) - 1)) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.push_back(uint8_t(bits_));
      bits_ >>= 8;
      used_ -= 8;
    }
  }
  // Pads the last byte with zero bits.
  void Flush() {
    if (used_ > 0) out_.push_back(uint8_t(bits_));
    bits_ = 0;
    used_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t bits_ = 0;
  int used_ = 0;
};
