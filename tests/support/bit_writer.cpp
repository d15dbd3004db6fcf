// The least-significant-bit-first writer of the test streams.
#include "tests/support/bit_writer.h"

#include <utility>

BitWriter& BitWriter::Put(uint32_t value, int count) {
  pending_ |= uint64_t(value & uint32_t((uint64_t(1) << count) - 1)) << pendingCount_;
  pendingCount_ += count;
  while (pendingCount_ >= 8) {
    bytes_.push_back(uint8_t(pending_));
    pending_ >>= 8;
    pendingCount_ -= 8;
  }
  return *this;
}

BitWriter& BitWriter::PutMsbFirst(uint32_t code, int count) {
  for (int i = count - 1; i >= 0; --i) Put((code >> i) & 1, 1);
  return *this;
}

BitWriter& BitWriter::Align() {
  if (pendingCount_ != 0) Put(0, 8 - pendingCount_);
  return *this;
}

Bytes BitWriter::Finish() const {
  Bytes out = bytes_;
  if (pendingCount_ != 0) out.push_back(uint8_t(pending_));
  return out;
}

Bytes BitWriter::Take() {
  Align();
  Bytes out = std::move(bytes_);
  bytes_.clear();
  return out;
}
