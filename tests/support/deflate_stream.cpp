// Hand-made deflate streams for the tests.
#include "tests/support/deflate_stream.h"

#include <stdexcept>

namespace {

// Length symbols 257-285 and distance symbols 0-29: base and extra bits.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Symbol 285 stands for length 258 alone and has no extra bits, although symbol 284 (base 227, 5
// extra bits) could also reach 258.
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Sending order, not symbol order: lengths that are often zero come last, so PutDynamicHeader can
// trim them.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

}  // namespace

DeflateBitWriter& DeflateBitWriter::Header(bool last, int type) {
  return Bits(last ? 1 : 0, 1).Bits(uint32_t(type), 2);
}

DeflateBitWriter& DeflateBitWriter::Stored(bool last, const Bytes& data) {
  // NLEN is the 16-bit complement of LEN: 5 bytes of data give 0xFFFA. LEN has 16 bits too, so a
  // block holds at most 65535 bytes.
  return StoredWithNlen(last, data, uint16_t(~data.size()));
}

DeflateBitWriter& DeflateBitWriter::StoredWithNlen(bool last, const Bytes& data, uint16_t nlen) {
  // LEN must start on a byte boundary, so the rest of the header's last byte is skipped first.
  Header(last, 0).Align().Bits(uint32_t(data.size()), 16).Bits(nlen, 16);
  for (uint8_t b : data) Bits(b, 8);
  return *this;
}

// Lengths run from 0 (no code) to 16, the last index of the tables below. Completeness is not
// checked.
PrefixCode::PrefixCode(std::vector<uint16_t> lengths) : lengths_(std::move(lengths)) {
  // RFC 1951 3.2.2: count per length, first code of each length, then
  // consecutive codes in symbol order.
  uint32_t perLength[17] = {};
  for (uint16_t len : lengths_) ++perLength[len];
  // Symbols without a code must not push up the first code of length 1.
  perLength[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    // Lengths {2, 1, 3, 3} give first codes 0, 2 and 6 for lengths 1, 2 and 3, so symbols 0 to 3
    // get 10, 0, 110 and 111.
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }
  codes_.resize(lengths_.size());
  for (size_t s = 0; s < lengths_.size(); ++s)
    if (lengths_[s] != 0) codes_[s] = next[lengths_[s]]++;
}

PrefixCode PrefixCode::FixedLiteralLength() {
  std::vector<uint16_t> lengths(288);
  // Symbols 286 and 287 stand for no length but still take up codes, so all 288 must be counted.
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return PrefixCode(lengths);
}

PrefixCode PrefixCode::FixedDistance() { return PrefixCode(std::vector<uint16_t>(32, 5)); }

void PrefixCode::Put(DeflateBitWriter& out, int symbol) const {
  // A zero length would write no bits and lose the symbol silently, so it throws.
  if (symbol < 0 || size_t(symbol) >= lengths_.size() || lengths_[symbol] == 0)
    throw std::logic_error("symbol without a code");
  out.Code(codes_[symbol], lengths_[symbol]);
}

std::vector<DeflateToken> Literals(const Bytes& bytes) {
  std::vector<DeflateToken> tokens;
  for (uint8_t b : bytes) tokens.push_back(Literal(b));
  return tokens;
}

void PutTokens(DeflateBitWriter& out, const PrefixCode& lit, const PrefixCode& dist,
               const std::vector<DeflateToken>& tokens, bool endOfBlock) {
  for (const DeflateToken& t : tokens) {
    if (t.literal >= 0) {
      lit.Put(out, t.literal);
      continue;
    }
    // The highest base not above the length wins: 20 gives index 12 (base 19), so symbol 269 and
    // extra value 1 in 2 bits. A length below 3 would run off the front of the table.
    int l = 28;
    while (kLengthBase[l] > t.length) --l;
    lit.Put(out, 257 + l);
    out.Bits(uint32_t(t.length - kLengthBase[l]), kLengthExtra[l]);
    // Likewise, distance 100 gives symbol 13 (base 97) and extra value 3 in 5 bits; the distance
    // must be at least 1.
    int d = 29;
    while (kDistBase[d] > t.distance) --d;
    dist.Put(out, d);
    out.Bits(uint32_t(t.distance - kDistBase[d]), kDistExtra[d]);
  }
  if (endOfBlock) lit.Put(out, 256);
}

Bytes Expand(const std::vector<DeflateToken>& tokens, Bytes before) {
  Bytes out = std::move(before);
  for (const DeflateToken& t : tokens) {
    if (t.literal >= 0) {
      out.push_back(uint8_t(t.literal));
      continue;
    }
    // Byte by byte, because a match may read what it has just written: after "ab", length 4 at
    // distance 2 gives "ababab".
    for (int i = 0; i < t.length; ++i) {
      size_t at = out.size();
      out.push_back(at >= size_t(t.distance) ? out[at - t.distance] : 0);
    }
  }
  return out;
}

std::vector<CodeLengthSymbol> PlainCodeLengths(const std::vector<uint16_t>& lengths) {
  std::vector<CodeLengthSymbol> symbols;
  for (uint16_t len : lengths) symbols.push_back({len, 0});
  return symbols;
}

void PutDynamicHeader(DeflateBitWriter& out, bool last, int hlit, int hdist,
                      const std::vector<uint16_t>& codeLengthLengths,
                      const std::vector<CodeLengthSymbol>& symbols) {
  // If just symbols 0 and 8 have lengths, the last one sent is at position 4, so hclen is 5 and
  // the field holds 1.
  int hclen = 19;
  while (hclen > 4 && codeLengthLengths[kCodeLengthOrder[hclen - 1]] == 0) --hclen;
  out.Header(last, 2).Bits(uint32_t(hlit - 257), 5).Bits(uint32_t(hdist - 1), 5);
  out.Bits(uint32_t(hclen - 4), 4);
  for (int j = 0; j < hclen; ++j) out.Bits(codeLengthLengths[kCodeLengthOrder[j]], 3);
  PrefixCode code(codeLengthLengths);
  static const int kRepeatBits[3] = {2, 3, 7};
  for (const CodeLengthSymbol& s : symbols) {
    code.Put(out, s.symbol);
    // The extra value is the raw field, not the repeat count: symbol 16 with extra 1 repeats the
    // previous length 4 times.
    if (s.symbol >= 16) out.Bits(s.extra, kRepeatBits[s.symbol - 16]);
  }
}

void PutDynamicHeader(DeflateBitWriter& out, bool last, const PrefixCode& lit,
                      const PrefixCode& dist) {
  // Both lists go out as one run of lengths, split again by the two counts; lit needs at least 257
  // entries for its count field.
  std::vector<uint16_t> all = lit.Lengths();
  all.insert(all.end(), dist.Lengths().begin(), dist.Lengths().end());
  PutDynamicHeader(out, last, int(lit.Lengths().size()), int(dist.Lengths().size()),
                   FlatCodeLengthCode(), PlainCodeLengths(all));
}

std::vector<uint16_t> FlatCodeLengthCode() {
  std::vector<uint16_t> lengths(19, 4);
  // 13 codes of 4 bits and 6 of 5 bits fill the code space exactly: 13/16 + 6/32 = 1.
  for (int s = 13; s < 19; ++s) lengths[s] = 5;
  return lengths;
}
