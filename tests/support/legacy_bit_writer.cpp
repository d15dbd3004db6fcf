// The least-significant-bit-first writer of the legacy-method tests.
#include "tests/support/legacy_bit_writer.h"

// Bytes are opened only when a bit needs one, so an empty stream stays empty.
LegacyBitWriter& LegacyBitWriter::Put(uint32_t value, int bits) {
  for (int i = 0; i < bits; ++i) {
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    if ((value >> i) & 1) bytes_.back() = uint8_t(bytes_.back() | (1 << used_));
    ++used_;
  }
  return *this;
}

LegacyBitWriter& LegacyBitWriter::PutCodeMsbFirst(uint32_t code, int bits) {
  // Code 110 goes in as 1, 1, 0, one bit per Put.
  for (int i = bits - 1; i >= 0; --i) Put((code >> i) & 1, 1);
  return *this;
}
