// The shrink (method 1) encoder of the tests and the benchmark: LZW from 9
// to 13 bits, widened with the control sequence 256, 1 when a code no
// longer fits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/zip_writer.h"

struct ShrinkOptions {
  // false: the dictionary simply stops growing once all 7936 codes are
  // taken, and every entry may be used as soon as the encoder knows it,
  // which sends the code that the decoder completes with that very code
  // (the KwKwK case).
  // true: when the dictionary is full, its leaf codes are freed with 256, 2
  // and assigned again; the encoder then uses an entry only once the decoder
  // has it, and never lets code 8192 be assigned.
  bool partialClears = false;
};

// `size` must not be 0: a shrunk stream always starts with one code.
Bytes ShrinkEncode(const uint8_t* data, size_t size, const ShrinkOptions& options = {});
inline Bytes ShrinkEncode(const Bytes& data, const ShrinkOptions& options = {}) {
  return ShrinkEncode(data.data(), data.size(), options);
}
