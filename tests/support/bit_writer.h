// The bit writer of every hand-made or test-encoded stream: values go in
// least significant bit first, the order of every ZIP method's bit input.
#pragma once

#include <cstdint>

#include "tests/support/zip_writer.h"

class BitWriter {
 public:
  // Appends the low `count` bits of `value` (0 to 32 bits), bit 0 first.
  BitWriter& Put(uint32_t value, int count);
  // Appends a `count`-bit code whose first bit is its most significant one,
  // as prefix codes are usually written down.
  BitWriter& PutMsbFirst(uint32_t code, int count);
  // Zero bits up to the next byte boundary.
  BitWriter& Align();
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  // The stream so far, its last byte padded with zero bits.
  Bytes Finish() const;
  // The same, moved out (for large streams); the writer is empty afterwards.
  Bytes Take();

 private:
  Bytes bytes_;
  uint64_t pending_ = 0;  // bits not yet in bytes_, the first in bit 0
  int pendingCount_ = 0;  // 0 to 7 between calls
};
