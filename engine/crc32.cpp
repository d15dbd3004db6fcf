// The ZIP CRC-32, table-driven at one lookup per byte. Long runs are split
// into four lanes computed side by side, so that four independent chains of
// lookups keep the processor busy, and the lanes' registers are then joined.
#include "engine/crc32.h"

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected
constexpr uint32_t kLane = 1024;               // bytes per lane of a four-lane block

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct CrcTables {
  uint32_t bytes[8][256];  // slicing by eight: bytes[k][b] is b followed by k zero bytes
  uint32_t skip[4][256];   // the register after kLane zero bytes, by byte of the register

  CrcTables() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
      bytes[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 8; ++k)
        bytes[k][n] = bytes[0][bytes[k - 1][n] & 0xFF] ^ (bytes[k - 1][n] >> 8);

    // Feeding zero bytes is linear in the register: find where each of its 32
    // bits goes after kLane zeros, then combine those for every byte value.
    uint32_t basis[32];
    for (int bit = 0; bit < 32; ++bit) {
      uint32_t c = 1u << bit;
      for (uint32_t i = 0; i < kLane; ++i) c = bytes[0][c & 0xFF] ^ (c >> 8);
      basis[bit] = c;
    }
    for (int k = 0; k < 4; ++k)
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (n & (1u << bit)) c ^= basis[8 * k + bit];
        skip[k][n] = c;
      }
  }

  uint32_t SkipLane(uint32_t c) const {
    return skip[0][c & 0xFF] ^ skip[1][(c >> 8) & 0xFF] ^ skip[2][(c >> 16) & 0xFF] ^
           skip[3][c >> 24];
  }

  // Eight bytes at once into one register.
  uint32_t Step8(uint32_t c, const uint8_t* p) const {
    uint32_t lo = Load32(p) ^ c;
    uint32_t hi = Load32(p + 4);
    return bytes[7][lo & 0xFF] ^ bytes[6][(lo >> 8) & 0xFF] ^ bytes[5][(lo >> 16) & 0xFF] ^
           bytes[4][lo >> 24] ^ bytes[3][hi & 0xFF] ^ bytes[2][(hi >> 8) & 0xFF] ^
           bytes[1][(hi >> 16) & 0xFF] ^ bytes[0][hi >> 24];
  }
};

const CrcTables kTables;

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, uint32_t count) {
  const CrcTables& t = kTables;
  // Four consecutive lanes A, B, C, D: the register after them all is that after
  // A carried over the next lane's length and joined with that lane's own,
  // and so on to D.
  while (count >= 4 * kLane) {
    uint32_t a = crc, b = 0, c = 0, d = 0;
    for (uint32_t i = 0; i < kLane; i += 8) {
      a = t.Step8(a, data + i);
      b = t.Step8(b, data + kLane + i);
      c = t.Step8(c, data + 2 * kLane + i);
      d = t.Step8(d, data + 3 * kLane + i);
    }
    crc = t.SkipLane(t.SkipLane(t.SkipLane(a) ^ b) ^ c) ^ d;
    data += 4 * kLane;
    count -= 4 * kLane;
  }
  for (; count >= 8; count -= 8, data += 8) crc = t.Step8(crc, data);
  while (count-- > 0) crc = t.bytes[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return crc;
}
