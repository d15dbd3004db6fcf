// The test-only implode encoder, after the ZIP application note's Imploding
// method: Shannon-Fano codes assigned from the longest length down, each
// sent first bit first in the LSB-first stream.
#include "tests/support/implode_encoder.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "tests/support/match_finder.h"

namespace {

std::vector<uint8_t> LiteralLengths() {
  // 32 codes of 6 bits, 96 of 8, 128 of 10: a complete code.
  const std::string common = " etaoinsrhldcumfpgwybvkxjqz.,\n\rE";
  std::vector<int> rank(256, -1);
  int next = 0;
  for (char c : common) rank[uint8_t(c)] = next++;
  for (int c = 32; c < 127; ++c)
    if (rank[c] < 0) rank[c] = next++;
  for (int c = 0; c < 256; ++c)
    if (rank[c] < 0) rank[c] = next++;
  std::vector<uint8_t> lengths(256);
  for (int c = 0; c < 256; ++c) lengths[c] = rank[c] < 32 ? 6 : rank[c] < 128 ? 8 : 10;
  return lengths;
}

void CheckComplete(const std::vector<uint8_t>& lengths, size_t count) {
  if (lengths.size() != count) throw std::invalid_argument("wrong number of code lengths");
  uint64_t kraft = 0;
  for (uint8_t l : lengths) {
    if (l < 1 || l > 16) throw std::invalid_argument("code length outside 1-16");
    kraft += uint64_t(1) << (16 - l);
  }
  if (kraft != (uint64_t(1) << 16)) throw std::invalid_argument("code lengths not complete");
}

}  // namespace

ImplodeTrees DefaultImplodeTrees() {
  ImplodeTrees trees;
  trees.literal = LiteralLengths();
  // Lengths: 4 of 3 bits, 8 of 5, 12 of 7, 40 of 8.
  for (int c = 0; c < 64; ++c) trees.length.push_back(c < 4 ? 3 : c < 12 ? 5 : c < 24 ? 7 : 8);
  // Distances: 2 of 2 bits, 6 of 4, 24 of 8, 32 of 10.
  for (int c = 0; c < 64; ++c) trees.distance.push_back(c < 2 ? 2 : c < 8 ? 4 : c < 32 ? 8 : 10);
  return trees;
}

Bytes EncodeCodeLengths(const std::vector<uint8_t>& lengths) {
  Bytes out(1);  // the count byte, set when the runs are known
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
    out.push_back(uint8_t((run - 1) << 4 | (lengths[i] - 1)));
    i += run;
  }
  out[0] = uint8_t(out.size() - 2);
  return out;
}

// Sort by length (stable, so by symbol within a length); then, from the last
// symbol of that order to the first, each code is the previous one plus the
// step of the previous symbol's length, as 16-bit left-aligned values.
std::vector<ImplodeWriter::Code> ImplodeWriter::ShannonFano(
    const std::vector<uint8_t>& lengths) {
  std::vector<int> order(lengths.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
  std::vector<Code> codes(lengths.size());
  uint32_t code = 0, increment = 0;
  int lastLength = 0;
  for (size_t i = order.size(); i-- > 0;) {
    code += increment;
    int length = lengths[order[i]];
    if (length != lastLength) {
      lastLength = length;
      increment = 1u << (16 - length);
    }
    codes[order[i]] = Code{(code >> (16 - length)) & ((1u << length) - 1), length};
  }
  return codes;
}

ImplodeWriter::ImplodeWriter(uint16_t flags, const ImplodeTrees& trees)
    : literalTree_((flags & kImplodeLiteralTree) != 0), dict8k_((flags & kImplode8k) != 0), trees_(trees) {
  if (literalTree_) {
    CheckComplete(trees_.literal, 256);
    literalCodes_ = ShannonFano(trees_.literal);
  }
  CheckComplete(trees_.length, 64);
  CheckComplete(trees_.distance, 64);
  lengthCodes_ = ShannonFano(trees_.length);
  distanceCodes_ = ShannonFano(trees_.distance);
}

void ImplodeWriter::PutSymbol(const std::vector<Code>& codes, uint32_t symbol) {
  bits_.PutMsbFirst(codes[symbol].bits, codes[symbol].length);
}

void ImplodeWriter::Literal(uint8_t byte) {
  bits_.Put(1, 1);
  if (literalTree_)
    PutSymbol(literalCodes_, byte);
  else
    bits_.Put(byte, 8);
}

void ImplodeWriter::Match(uint32_t distance, uint32_t length) {
  if (distance < 1 || distance > MaxDistance()) throw std::invalid_argument("distance");
  if (length < MinLength() || length > MinLength() + 63 + 255) throw std::invalid_argument("length");
  const int lowBits = dict8k_ ? 7 : 6;
  bits_.Put(0, 1);
  bits_.Put((distance - 1) & ((1u << lowBits) - 1), lowBits);
  PutSymbol(distanceCodes_, (distance - 1) >> lowBits);
  uint32_t l = length - MinLength();
  if (l < 63) {
    PutSymbol(lengthCodes_, l);
  } else {
    PutSymbol(lengthCodes_, 63);
    bits_.Put(l - 63, 8);
  }
}

Bytes ImplodeWriter::Finish() const {
  Bytes out;
  auto append = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  if (literalTree_) append(EncodeCodeLengths(trees_.literal));
  append(EncodeCodeLengths(trees_.length));
  append(EncodeCodeLengths(trees_.distance));
  append(bits_.Finish());
  return out;
}

Bytes ImplodeEncode(const Bytes& data, uint16_t flags, const ImplodeTrees& trees) {
  ImplodeWriter writer(flags, trees);
  MatchLimits limits;
  limits.maxDistance = writer.MaxDistance();
  limits.minLength = writer.MinLength();
  limits.maxLength = writer.MinLength() + 318;
  MatchFinder finder(data.data(), data.size(), limits);
  for (size_t pos = 0; pos < data.size();) {
    MatchFinder::Match m = finder.Find(pos);
    if (m.distance == 0) {
      writer.Literal(data[pos++]);
      continue;
    }
    writer.Match(m.distance, m.length);
    for (size_t k = 1; k < m.length; ++k) finder.Skip(pos + k);
    pos += m.length;
  }
  return writer.Finish();
}
