// Fuzz target: BuildDecodeTable on arbitrary code-length lists, checked
// against the code space the lengths describe and by decoding every symbol's
// own code through the tables; the tables must free cleanly.
#include <cstring>
#include <vector>

#include "engine/decode_table.h"
#include "engine/deflate_format.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint8_t Next() { return pos < size ? data[pos++] : 0; }
};

struct Case {
  std::vector<uint16_t> lengths;
  uint16_t plainCount = 0;
  std::vector<uint16_t> base, extra;  // indexed by symbol - plainCount, exactly that long
  bool listsAbsent = false;
  int32_t request = 7;
};

// Byte 0 picks the kind of code: the deflate literal/length, distance and
// code-length codes, the implode literal, length and distance codes, or an
// arbitrary symbol count, plain count and lists. Byte 1 the root width
// requested (1 to 15). Then one length per symbol: the low 5 bits, 17 and
// above only when bit 5 asks for an out-of-range length.
Case ReadCase(Reader& in) {
  Case c;
  uint8_t kind = in.Next();
  c.request = 1 + in.Next() % 15;
  size_t count = 0;
  switch (kind % 7) {
    case 0:  // deflate literal/length
      count = 257 + in.Next() % 32;
      c.plainCount = 257;
      c.base.assign(kLengthBase, kLengthBase + (count - 257));
      c.extra.assign(kLengthExtra, kLengthExtra + (count - 257));
      break;
    case 1:  // deflate distance
      count = 1 + in.Next() % 32;
      c.base.assign(kDistBase, kDistBase + count);
      c.extra.assign(kDistExtra, kDistExtra + count);
      break;
    case 2:  // deflate code-length code
      count = 19;
      c.plainCount = 19;
      c.listsAbsent = true;
      break;
    case 3:  // implode literal
      count = 256;
      c.plainCount = 256;
      c.listsAbsent = true;
      break;
    case 4:  // implode length (2 trees or 3) and distance (4 KB or 8 KB)
    case 5:
      count = 64;
      for (uint16_t code = 0; code < 64; ++code) {
        c.base.push_back(kind % 7 == 4 ? uint16_t((kind & 8 ? 3 : 2) + code)
                                       : uint16_t(1 + (kind & 8 ? 128 : 64) * code));
        c.extra.push_back(code == 63 ? 8 : 0);
      }
      break;
    default: {  // arbitrary
      count = (in.Next() | in.Next() << 8) % 289;
      c.plainCount = uint16_t((in.Next() | in.Next() << 8) % 300);
      c.listsAbsent = (kind & 8) != 0;
      for (size_t s = c.plainCount; s < count && !c.listsAbsent; ++s) {
        c.base.push_back(uint16_t(in.Next() | in.Next() << 8));
        uint8_t op = in.Next();
        c.extra.push_back(op == 0xFF ? 99 : op % 15);
      }
      break;
    }
  }
  for (size_t s = 0; s < count; ++s) {
    uint8_t b = in.Next();
    c.lengths.push_back((b & 0x20) ? uint16_t(b & 0x1F) : uint16_t((b & 0x1F) % 17));
  }
  return c;
}

// The result the lengths call for, from the count of codes of each length.
int32_t ExpectedResult(const Case& c, int& kmin, int& kmax, int& codes) {
  int perLength[32] = {};
  kmin = 99;
  kmax = 0;
  codes = 0;
  for (uint16_t len : c.lengths) {
    if (len > 16) return kTableBadLengths;
    if (len == 0) continue;
    ++perLength[len];
    ++codes;
    if (len < kmin) kmin = len;
    if (len > kmax) kmax = len;
  }
  if (codes == 0) return kTableComplete;
  // Kraft sum in units of 2^-16.
  uint64_t used = 0;
  for (int len = 1; len <= 16; ++len) used += uint64_t(perLength[len]) << (16 - len);
  if (used > (uint64_t(1) << 16)) return kTableBadLengths;
  for (size_t s = c.plainCount; s < c.lengths.size(); ++s)
    if (c.lengths[s] != 0 && c.listsAbsent) return kTableBadLengths;
  if (used < (uint64_t(1) << 16) && kmax != 1) return kTableIncomplete;
  return kTableComplete;
}

// Follows the lookup procedure with `bits` as the pending input (bit 0
// first): the entry reached and the number of bits it took.
const TDecodeEntry* Lookup(const TDecodeEntry* root, int32_t rootBits, uint32_t bits, int& used) {
  const TDecodeEntry* e = &root[bits & MaskBits[rootBits]];
  used = 0;
  // An invalid entry is a leaf too: a dummy code, or a symbol whose extra
  // list entry is 99.
  while (e->Op > 16 && e->Op != kOpInvalid) {
    FUZZ_CHECK(e->Op <= 32 && e->Next != nullptr);
    used += e->Bits;
    bits >>= e->Bits;
    int k = e->Op - 16;
    FUZZ_CHECK(e->Next[-1].Value == uint16_t(1u << k));  // the sub-table's header
    e = &e->Next[bits & MaskBits[k]];
  }
  used += e->Bits;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  Case c = ReadCase(in);
  int kmin = 0, kmax = 0, codes = 0;
  int32_t expected = ExpectedResult(c, kmin, kmax, codes);

  TDecodeEntry* table = reinterpret_cast<TDecodeEntry*>(&c);  // must be set or left alone
  int32_t lookupBits = c.request;
  const uint16_t* base = c.listsAbsent ? nullptr : c.base.data();
  const uint16_t* extra = c.listsAbsent ? nullptr : c.extra.data();
  int32_t result = BuildDecodeTable(c.lengths.data(), uint16_t(c.lengths.size()), c.plainCount,
                                    base, extra, &table, &lookupBits);
  FUZZ_CHECK(result == expected);
  if (DecodeTableFailed(result)) return 0;  // nothing of the build is left to free
  if (codes == 0) {
    FUZZ_CHECK(table == nullptr && lookupBits == 0);
    FreeDecodeTable(table);
    return 0;
  }
  int32_t width = c.request < kmin ? kmin : c.request;
  if (width > kmax) width = kmax;
  FUZZ_CHECK(lookupBits == width);
  // The header's 16-bit count reads 0 for a 16-bit root (all codes 16 long).
  FUZZ_CHECK(table != nullptr && table[-1].Value == uint16_t(1u << lookupBits));

  // Canonical codes (shorter first, by symbol within a length), each decoded
  // with arbitrary bits above it: the replicated entries must not care.
  int perLength[17] = {};
  for (uint16_t len : c.lengths) ++perLength[len];
  perLength[0] = 0;
  uint32_t next[18] = {};
  for (int len = 1; len <= 16; ++len) next[len + 1] = (next[len] + perLength[len]) << 1;
  uint32_t filler = 0x9E3779B9u;
  for (size_t s = 0; s < c.lengths.size(); ++s) {
    int len = c.lengths[s];
    if (len == 0) continue;
    uint32_t code = next[len]++;
    uint32_t reversed = 0;
    for (int i = 0; i < len; ++i) reversed |= ((code >> (len - 1 - i)) & 1) << i;
    filler = filler * 1664525u + 1013904223u;
    uint32_t bits = reversed | (filler << len);
    int used = 0;
    const TDecodeEntry* e = Lookup(table, lookupBits, bits, used);
    FUZZ_CHECK(used == len);
    if (s < c.plainCount) {
      FUZZ_CHECK(e->Op == (s < 256 ? kOpLiteral : kOpEndOfBlock) && e->Value == s);
    } else {
      FUZZ_CHECK(e->Op == uint8_t(c.extra[s - c.plainCount]) && e->Value == c.base[s - c.plainCount]);
    }
  }
  FreeDecodeTable(table);
  return 0;
}
