// The ZIP CRC-32 by table, at one lookup per byte: the code for short runs
// and for processors without carry-less multiply. Long runs are cut into 8-byte
// words dealt in turn to four lanes, whose registers advance side by side:
// four independent chains of lookups keep the processor busy.
//
// The CRC is linear: the register after a run is the exclusive or of the
// registers that each lane's words alone would give, the other lanes' words
// read as zeros. So each lane's register takes one word and then skips the
// 24 zero bytes of the other lanes in the same step, through tables that
// include that skip. Before the last round, each lane's register stands at
// the start of its last word; exclusive-or'ed into that word, it is carried
// by the plain step through the last round in order.
#include "engine/crc32_table.h"

#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected
constexpr uint32_t kLanes = 4;
constexpr uint32_t kWord = 8;
constexpr uint32_t kRound = kLanes * kWord;    // bytes of one round
constexpr uint32_t kSkip = kRound - kWord;     // zero bytes a lane skips per word

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // little-endian, as the register's byte order on our (x86) targets
}

struct TCrcTables {
  uint32_t plain[8][256];  // plain[k][b]: byte b followed by k zero bytes
  uint32_t lane[8][256];   // lane[k][b]: byte b followed by k + kSkip zero bytes

  TCrcTables() {
    uint32_t zeros[kSkip + 8][256];
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
      zeros[0][n] = c;
    }
    for (uint32_t k = 1; k < kSkip + 8; ++k)
      for (uint32_t n = 0; n < 256; ++n)
        zeros[k][n] = zeros[0][zeros[k - 1][n] & 0xFF] ^ (zeros[k - 1][n] >> 8);
    std::memcpy(plain, zeros, sizeof plain);
    std::memcpy(lane, zeros[kSkip], sizeof lane);
  }

  // One 8-byte word into register c, through `t` (plain, or with the skip).
  static uint32_t Step(const uint32_t (*t)[256], uint32_t c, uint32_t lo, uint32_t hi) {
    lo ^= c;
    return t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
           t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  uint32_t PlainWord(uint32_t c, const uint8_t* p) const {
    return Step(plain, c, Load32(p), Load32(p + 4));
  }
  uint32_t LaneWord(uint32_t c, const uint8_t* p) const {
    return Step(lane, c, Load32(p), Load32(p + 4));
  }
};

const TCrcTables kTables;

}  // namespace

uint32_t Crc32UpdateTable(uint32_t crc, const uint8_t* data, uint32_t count) {
  const TCrcTables& t = kTables;
  uint32_t rounds = count / kRound;
  if (rounds >= 2) {
    uint32_t a = crc, b = 0, c = 0, d = 0;
    for (uint32_t r = 1; r < rounds; ++r, data += kRound) {
      a = t.LaneWord(a, data);
      b = t.LaneWord(b, data + kWord);
      c = t.LaneWord(c, data + 2 * kWord);
      d = t.LaneWord(d, data + 3 * kWord);
    }
    crc = t.PlainWord(a, data);
    crc = t.Step(t.plain, crc, Load32(data + kWord) ^ b, Load32(data + kWord + 4));
    crc = t.Step(t.plain, crc, Load32(data + 2 * kWord) ^ c, Load32(data + 2 * kWord + 4));
    crc = t.Step(t.plain, crc, Load32(data + 3 * kWord) ^ d, Load32(data + 3 * kWord + 4));
    data += kRound;
    count -= rounds * kRound;
  }
  for (; count >= kWord; count -= kWord, data += kWord) crc = t.PlainWord(crc, data);
  while (count-- > 0) crc = t.plain[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return crc;
}
