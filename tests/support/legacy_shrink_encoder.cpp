// The test-only shrink encoder.
#include "tests/support/legacy_shrink_encoder.h"

#include <stdexcept>
#include <unordered_map>

#include "tests/support/legacy_bit_writer.h"

Bytes ShrinkForTest(const Bytes& data) {
  if (data.empty()) throw std::invalid_argument("a shrunk stream holds at least one byte");
  LegacyBitWriter bits;
  int codeSize = 9;
  auto emit = [&](uint32_t code) {
    while (code >= (1u << codeSize)) {
      bits.Put(256, codeSize).Put(1, codeSize);
      ++codeSize;
    }
    bits.Put(code, codeSize);
  };
  // (prefix code << 8 | byte) -> code. The decoder assigns codes 257 to 8192
  // in order; 8192 cannot be sent in 13 bits, so it is never entered.
  std::unordered_map<uint32_t, uint32_t> dictionary;
  uint32_t nextCode = 257;
  uint32_t w = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    uint32_t key = w << 8 | data[i];
    auto it = dictionary.find(key);
    if (it != dictionary.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    if (nextCode < 8192) dictionary.emplace(key, nextCode);
    if (nextCode <= 8192) ++nextCode;
    w = data[i];
  }
  emit(w);
  return bits.bytes();
}
