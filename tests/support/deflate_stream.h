// Hand-made deflate streams: a bit writer, prefix codes from code lengths
// (canonical codes as RFC 1951 assigns them), block headers, and literal and
// match tokens with the output they stand for.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/zip_writer.h"

// The kit's bit writer with the deflate format's names and blocks; its
// calls chain (header fields and extra bits go in with Bits, prefix codes
// with Code).
class DeflateBitWriter : public BitWriter {
 public:
  DeflateBitWriter& Bits(uint32_t value, int count) { return Chain(Put(value, count)); }
  DeflateBitWriter& Code(uint32_t code, int length) { return Chain(PutMsbFirst(code, length)); }
  DeflateBitWriter& Align() { return Chain(BitWriter::Align()); }
  // BFINAL and BTYPE.
  DeflateBitWriter& Header(bool last, int type);
  // A whole stored block: header, alignment, LEN, NLEN (~LEN unless given), data.
  DeflateBitWriter& Stored(bool last, const Bytes& data);
  DeflateBitWriter& StoredWithNlen(bool last, const Bytes& data, uint16_t nlen);

 private:
  DeflateBitWriter& Chain(BitWriter&) { return *this; }
};

// A prefix code given by its code lengths.
class PrefixCode {
 public:
  explicit PrefixCode(std::vector<uint16_t> lengths);
  static PrefixCode FixedLiteralLength();  // RFC 1951 3.2.6
  static PrefixCode FixedDistance();       // all 32 five-bit patterns, 30 and 31 included

  const std::vector<uint16_t>& Lengths() const { return lengths_; }
  // Writes the code of `symbol`, which must have a nonzero length.
  void Put(DeflateBitWriter& out, int symbol) const;

 private:
  std::vector<uint16_t> lengths_;
  std::vector<uint32_t> codes_;
};

// A literal, or a match of `length` (3-258) bytes at `distance` (1-32768).
struct DeflateToken {
  int literal = -1;
  int length = 0;
  int distance = 0;
};
inline DeflateToken Literal(uint8_t byte) { return DeflateToken{byte, 0, 0}; }
inline DeflateToken Match(int length, int distance) { return DeflateToken{-1, length, distance}; }
std::vector<DeflateToken> Literals(const Bytes& bytes);

// Writes tokens with the given codes (length and distance symbols with their
// extra bits), then the end-of-block code unless told not to.
void PutTokens(DeflateBitWriter& out, const PrefixCode& lit, const PrefixCode& dist,
               const std::vector<DeflateToken>& tokens, bool endOfBlock = true);

// What tokens expand to, after `before`: a match reaching before the first
// byte of all reads zeros (the window starts cleared).
Bytes Expand(const std::vector<DeflateToken>& tokens, Bytes before = {});

// One code-length symbol of a dynamic header: 0-15 a length, 16-18 a repeat
// with its extra bits.
struct CodeLengthSymbol {
  int symbol;
  uint32_t extra = 0;
};
// The symbols that send `lengths` one by one, without repeats.
std::vector<CodeLengthSymbol> PlainCodeLengths(const std::vector<uint16_t>& lengths);

// A dynamic block header as written: HLIT and HDIST (the counts, 257-288 and
// 1-32), the 19 code-length code lengths in symbol order (sent in the
// format's order, HCLEN trimmed to the last nonzero one but at least 4), then
// the code-length symbols with that code.
void PutDynamicHeader(DeflateBitWriter& out, bool last, int hlit, int hdist,
                      const std::vector<uint16_t>& codeLengthLengths,
                      const std::vector<CodeLengthSymbol>& symbols);
// The usual case: a header that sends the lengths of `lit` and `dist` one by
// one with FlatCodeLengthCode().
void PutDynamicHeader(DeflateBitWriter& out, bool last, const PrefixCode& lit,
                      const PrefixCode& dist);
// A complete code-length code for every symbol: 0-12 four bits, 13-18 five.
std::vector<uint16_t> FlatCodeLengthCode();
