// A bit writer for hand-made legacy streams: values go in least significant
// bit first, the order in which the engine's bit accumulator takes them.
#pragma once

#include <cstdint>

#include "tests/support/zip_writer.h"

class LegacyBitWriter {
 public:
  // Appends the low `bits` bits of `value` (0 to 32 bits).
  LegacyBitWriter& Put(uint32_t value, int bits);
  // Appends `bits` bits of a code whose first bit is its most significant
  // one, as prefix codes are usually written down.
  LegacyBitWriter& PutCodeMsbFirst(uint32_t code, int bits);
  // The stream so far, its last byte padded with zero bits.
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 8;  // bits used in the last byte
};
