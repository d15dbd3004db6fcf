// Huffman decode tables: table shapes and widths, every code resolving to its
// symbol, every result, and nothing left allocated on any result.
#include "engine/decode_table.h"
#include "engine/deflate_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

// Array allocations without exceptions (the tables' only allocation) can be
// made to fail: a countdown of the allocations to let through first.
namespace {
int gArrayAllocationsBeforeFailure = -1;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (gArrayAllocationsBeforeFailure == 0) {
    gArrayAllocationsBeforeFailure = -1;
    return nullptr;
  }
  if (gArrayAllocationsBeforeFailure > 0) --gArrayAllocationsBeforeFailure;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::vector<uint16_t> FixedLiteralLengths() {
  std::vector<uint16_t> lengths(288);
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return lengths;
}

// The 64-symbol code with a first sub-table wider than its limit: lengths
// 1 to 7 once each, three of 14, ten of 16.
std::vector<uint16_t> WideSubTableLengths() {
  std::vector<uint16_t> lengths(64, 0);
  for (int s = 0; s < 7; ++s) lengths[s] = uint16_t(s + 1);
  for (int s = 7; s < 10; ++s) lengths[s] = 14;
  for (int s = 10; s < 20; ++s) lengths[s] = 16;
  return lengths;
}

// Runs a build and keeps what it made, released whatever happens.
struct Build {
  TDecodeEntry* table = nullptr;
  int32_t lookupBits = 0;
  int32_t result = -1;

  Build(const std::vector<uint16_t>& lengths, uint16_t plainCount, const uint16_t* base,
        const uint16_t* extra, int32_t request) {
    lookupBits = request;
    result = BuildDecodeTable(lengths.data(), uint16_t(lengths.size()), plainCount, base, extra,
                              &table, &lookupBits);
  }
  ~Build() {
    if (!DecodeTableFailed(result)) FreeDecodeTable(table);
  }
  Build(const Build&) = delete;
  Build& operator=(const Build&) = delete;
};

// The tables of a build, in allocation order, through the header chain.
std::vector<const TDecodeEntry*> Chain(const TDecodeEntry* root) {
  std::vector<const TDecodeEntry*> tables;
  for (const TDecodeEntry* t = root; t != nullptr; t = t[-1].Next) tables.push_back(t);
  return tables;
}

// Bit bits in first-bit-first order of the canonical code of each symbol.
std::vector<uint32_t> ReversedCanonicalCodes(const std::vector<uint16_t>& lengths) {
  uint32_t perLength[17] = {};
  for (uint16_t len : lengths) ++perLength[len];
  perLength[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) next[len] = code = (code + perLength[len - 1]) << 1;
  std::vector<uint32_t> reversed(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] == 0) continue;
    uint32_t c = next[lengths[s]]++;
    for (int i = 0; i < lengths[s]; ++i) reversed[s] |= ((c >> (lengths[s] - 1 - i)) & 1u) << i;
  }
  return reversed;
}

// The lookup on a code held in `bits` (first bit as bit 0), with junk above
// it: the entry reached and the bits it consumed.
const TDecodeEntry* Resolve(const TDecodeEntry* root, int32_t lookupBits, uint32_t bits,
                            int& consumed) {
  const TDecodeEntry* e = &root[bits & MaskBits[lookupBits]];
  consumed = 0;
  while (e->Op > kOpLiteral && e->Op != kOpInvalid) {
    consumed += e->Bits;
    bits >>= e->Bits;
    e = &e->Next[bits & MaskBits[e->Op - kOpLiteral]];
  }
  consumed += e->Bits;
  return e;
}

// Every symbol with a code resolves, in exactly its code's length, to the
// entry its lists give it.
void ExpectEverySymbolResolves(const Build& b, const std::vector<uint16_t>& lengths,
                               uint16_t plainCount, const uint16_t* base, const uint16_t* extra) {
  std::vector<uint32_t> codes = ReversedCanonicalCodes(lengths);
  uint32_t junk = 0x2545F491u;
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] == 0) continue;
    junk = junk * 1664525u + 1013904223u;
    int consumed = 0;
    const TDecodeEntry* e =
        Resolve(b.table, b.lookupBits, codes[s] | (junk << lengths[s]), consumed);
    EXPECT_EQ(consumed, lengths[s]) << "symbol " << s;
    if (s < plainCount) {
      EXPECT_EQ(e->Op, s < 256 ? kOpLiteral : kOpEndOfBlock) << "symbol " << s;
      EXPECT_EQ(e->Value, s) << "symbol " << s;
    } else {
      EXPECT_EQ(e->Op, uint8_t(extra[s - plainCount])) << "symbol " << s;
      EXPECT_EQ(e->Value, base[s - plainCount]) << "symbol " << s;
    }
  }
}

TEST(DecodeTable, FixedLiteralLengthCodeHas105TablesAtDepthSeven) {
  std::vector<uint16_t> lengths = FixedLiteralLengths();
  Build b(lengths, 257, kLengthBase, kLengthExtra, 7);
  ASSERT_EQ(b.result, kTableComplete);
  EXPECT_EQ(b.lookupBits, 7);
  std::vector<const TDecodeEntry*> tables = Chain(b.table);
  ASSERT_EQ(tables.size(), 105u);
  EXPECT_EQ(tables[0][-1].Value, 128);

  // Every sub-table hangs off the root (depth 7): 76 of one bit, 28 of two.
  int oneBit = 0, twoBit = 0;
  for (int i = 0; i < 128; ++i) {
    const TDecodeEntry& e = b.table[i];
    if (e.Op <= kOpLiteral || e.Op == kOpInvalid) continue;
    EXPECT_EQ(e.Bits, 7);
    EXPECT_EQ(e.Next[-1].Value, 1u << (e.Op - kOpLiteral));
    if (e.Op == kOpLiteral + 1) ++oneBit;
    if (e.Op == kOpLiteral + 2) ++twoBit;
  }
  EXPECT_EQ(oneBit, 76);
  EXPECT_EQ(twoBit, 28);

  EXPECT_EQ(b.table[0].Op, kOpEndOfBlock);
  EXPECT_EQ(b.table[0].Bits, 7);
  EXPECT_EQ(b.table[0].Value, 256);
  ExpectEverySymbolResolves(b, lengths, 257, kLengthBase, kLengthExtra);
  // 286 and 287 are codes of the fixed code but no symbols of the format.
  std::vector<uint32_t> codes = ReversedCanonicalCodes(lengths);
  int consumed = 0;
  EXPECT_EQ(Resolve(b.table, 7, codes[286], consumed)->Op, kOpInvalid);
  EXPECT_EQ(Resolve(b.table, 7, codes[287], consumed)->Op, kOpInvalid);
}

TEST(DecodeTable, RootAsWideAsTheLongestCodeNeedsNoSubTable) {
  std::vector<uint16_t> lengths = FixedLiteralLengths();
  Build b(lengths, 257, kLengthBase, kLengthExtra, 9);
  ASSERT_EQ(b.result, kTableComplete);
  EXPECT_EQ(b.lookupBits, 9);
  EXPECT_EQ(Chain(b.table).size(), 1u);
  EXPECT_EQ(b.table[-1].Value, 512);
  ExpectEverySymbolResolves(b, lengths, 257, kLengthBase, kLengthExtra);
}

TEST(DecodeTable, FixedDistanceCodeIsIncompleteWithTwoInvalidPatterns) {
  std::vector<uint16_t> lengths(30, 5);
  Build b(lengths, 0, kDistBase, kDistExtra, 5);
  ASSERT_EQ(b.result, kTableIncomplete);
  EXPECT_EQ(b.lookupBits, 5);
  ASSERT_EQ(Chain(b.table).size(), 1u);
  EXPECT_EQ(b.table[-1].Value, 32);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(b.table[i].Op == kOpInvalid, i == 15 || i == 31) << "entry " << i;
  ExpectEverySymbolResolves(b, lengths, 0, kDistBase, kDistExtra);
}

TEST(DecodeTable, LoneOneBitCodeIsCompleteAndItsOtherPatternInvalid) {
  std::vector<uint16_t> lengths(19, 0);
  lengths[5] = 1;
  Build b(lengths, 19, nullptr, nullptr, 7);
  ASSERT_EQ(b.result, kTableComplete);
  EXPECT_EQ(b.lookupBits, 1);
  ASSERT_EQ(Chain(b.table).size(), 1u);
  EXPECT_EQ(b.table[-1].Value, 2);
  EXPECT_EQ(b.table[0].Op, kOpLiteral);
  EXPECT_EQ(b.table[0].Value, 5);
  EXPECT_EQ(b.table[0].Bits, 1);
  EXPECT_EQ(b.table[1].Op, kOpInvalid);
}

TEST(DecodeTable, WidthRequestIsRaisedToShortestAndLoweredToLongest) {
  std::vector<uint16_t> lengths(8, 3);  // complete, every code 3 bits
  Build low(lengths, 8, nullptr, nullptr, 1);
  EXPECT_EQ(low.result, kTableComplete);
  EXPECT_EQ(low.lookupBits, 3);
  Build high(lengths, 8, nullptr, nullptr, 9);
  EXPECT_EQ(high.result, kTableComplete);
  EXPECT_EQ(high.lookupBits, 3);
  ExpectEverySymbolResolves(low, lengths, 8, nullptr, nullptr);
}

// Deep codes: every level of sub-tables down to 16 bits.
TEST(DecodeTable, CodesUpToSixteenBitsResolveThroughEveryLevel) {
  std::vector<uint16_t> lengths;
  for (int len = 1; len <= 15; ++len) lengths.push_back(uint16_t(len));
  lengths.push_back(16);
  lengths.push_back(16);
  for (int32_t request : {5, 7, 9}) {
    Build b(lengths, uint16_t(lengths.size()), nullptr, nullptr, request);
    ASSERT_EQ(b.result, kTableComplete) << request;
    EXPECT_EQ(b.lookupBits, request);
    ExpectEverySymbolResolves(b, lengths, uint16_t(lengths.size()), nullptr, nullptr);
  }
}

// The width of the first sub-table, read from its link in the root.
struct SubTableCase {
  const char* name;
  std::vector<uint16_t> lengths;
  uint16_t plainCount;
  int32_t result;
  int linkIndex;  // root index of the link (the reversed 7-bit prefix)
  int width;
};

std::vector<uint16_t> Lengths(std::initializer_list<std::pair<int, uint16_t>> runs) {
  std::vector<uint16_t> lengths;
  for (auto [count, length] : runs) lengths.insert(lengths.end(), size_t(count), length);
  return lengths;
}

void PrintTo(const SubTableCase& c, std::ostream* os) { *os << c.name; }

class DecodeTableSubTableWidth : public ::testing::TestWithParam<SubTableCase> {};

TEST_P(DecodeTableSubTableWidth, FollowsTheWidthRules) {
  const SubTableCase& c = GetParam();
  Build b(c.lengths, c.plainCount, kLengthBase, kLengthExtra, 7);
  ASSERT_EQ(b.result, c.result);
  ASSERT_EQ(b.lookupBits, 7);
  const TDecodeEntry& link = b.table[c.linkIndex];
  EXPECT_EQ(link.Op, kOpLiteral + c.width);
  EXPECT_EQ(link.Bits, 7);
  ASSERT_NE(link.Next, nullptr);
  EXPECT_EQ(link.Next[-1].Value, 1u << c.width);
  EXPECT_EQ(Chain(b.table)[1], link.Next);  // the first table allocated after the root
  ExpectEverySymbolResolves(b, c.lengths, c.plainCount, kLengthBase, kLengthExtra);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTableSubTableWidth,
    ::testing::Values(
        // 2^7 patterns for 3 codes of length 14: one bit more than its limit of 7.
        SubTableCase{"WiderThanLimit", WideSubTableLengths(), 64, kTableIncomplete, 127, 8},
        // A sub-table at depth 7 for the one remaining 8-bit code: 2^1 is not
        // above a + 1 = 2, so it stays one bit wide.
        SubTableCase{"LastCodeOfItsLength", Lengths({{127, 7}, {1, 8}, {2, 9}}), 130,
                     kTableComplete, 127, 1},
        // Three bits would suit the codes of 9 and 10 bits, but no table
        // starting above the end-of-block code (9 bits) reaches past it.
        SubTableCase{"EndOfBlockCap",
                     [] {
                       std::vector<uint16_t> l = Lengths({{127, 7}, {6, 10}, {123, 0}, {1, 9}});
                       return l;
                     }(),
                     257, kTableComplete, 127, 2}),
    [](const ::testing::TestParamInfo<SubTableCase>& info) { return info.param.name; });

TEST(DecodeTable, AllLengthsZeroBuildsNoTable) {
  TDecodeEntry* table = reinterpret_cast<TDecodeEntry*>(&table);
  int32_t lookupBits = 9;
  std::vector<uint16_t> lengths(288, 0);
  EXPECT_EQ(
      BuildDecodeTable(lengths.data(), 288, 257, kLengthBase, kLengthExtra, &table, &lookupBits),
      kTableComplete);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(lookupBits, 0);
  FreeDecodeTable(nullptr);
}

TEST(DecodeTable, LengthAboveSixteenIsRejectedWithoutTable) {
  std::vector<uint16_t> lengths(30, 5);
  lengths[12] = 17;
  TDecodeEntry* table = reinterpret_cast<TDecodeEntry*>(&table);
  int32_t lookupBits = 6;
  EXPECT_EQ(BuildDecodeTable(lengths.data(), 30, 0, kDistBase, kDistExtra, &table, &lookupBits),
            kTableBadLengths);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(lookupBits, 0);
}

TEST(DecodeTable, OversubscribedLengthsAllocateNothing) {
  for (auto lengths : {Lengths({{3, 1}}), Lengths({{1, 1}, {1, 2}, {3, 3}}), Lengths({{30, 4}})}) {
    TDecodeEntry* sentinel = reinterpret_cast<TDecodeEntry*>(&lengths);
    TDecodeEntry* table = sentinel;
    int32_t lookupBits = 7;
    EXPECT_EQ(BuildDecodeTable(lengths.data(), uint16_t(lengths.size()), uint16_t(lengths.size()),
                               nullptr, nullptr, &table, &lookupBits),
              kTableBadLengths);
    EXPECT_EQ(table, sentinel);  // not set: nothing was allocated
  }
}

// A symbol past the plain ones needs both lists; the tables made before it
// was met are released (the leak check of the sanitizer build sees it).
TEST(DecodeTable, SymbolPastPlainCountWithoutListsReleasesEverything) {
  std::vector<uint16_t> lengths = FixedLiteralLengths();
  TDecodeEntry* table = nullptr;
  int32_t lookupBits = 7;
  EXPECT_EQ(BuildDecodeTable(lengths.data(), 288, 257, nullptr, kLengthExtra, &table, &lookupBits),
            kTableBadLengths);
  EXPECT_EQ(BuildDecodeTable(lengths.data(), 288, 257, kLengthBase, nullptr, &table, &lookupBits),
            kTableBadLengths);
  // Without lists, symbols below the plain count alone are fine.
  Build plain(lengths, 288, nullptr, nullptr, 7);
  EXPECT_EQ(plain.result, kTableComplete);
}

// Whichever of the 105 allocations fails, the build runs out of memory and holds
// nothing (the leak check of the sanitizer build sees the rest).
TEST(DecodeTable, FailedAllocationReleasesEveryTableMadeSoFar) {
  std::vector<uint16_t> lengths = FixedLiteralLengths();
  for (int before = 0; before < 105; ++before) {
    gArrayAllocationsBeforeFailure = before;
    TDecodeEntry* table = nullptr;
    int32_t lookupBits = 7;
    int32_t result =
        BuildDecodeTable(lengths.data(), 288, 257, kLengthBase, kLengthExtra, &table, &lookupBits);
    gArrayAllocationsBeforeFailure = -1;
    EXPECT_EQ(result, kTableOutOfMemory) << before;
    if (!DecodeTableFailed(result)) FreeDecodeTable(table);
  }
  gArrayAllocationsBeforeFailure = 105;
  Build whole(lengths, 257, kLengthBase, kLengthExtra, 7);
  gArrayAllocationsBeforeFailure = -1;
  EXPECT_EQ(whole.result, kTableComplete);
}

// The lookup procedure over a plain and a complemented bit source, and a code
// without a table.
struct FakeBits {
  uint32_t bits;
  int needed = 0;
  int dumped = 0;
  void Need(uint8_t n) { needed = n > needed ? n : needed; }
  uint32_t Peek() const { return bits >> dumped; }
  void Dump(uint8_t n) { dumped += n; }
};

TEST(DecodeTable, DecodeSymbolWalksLinksAndStopsAtInvalidCodes) {
  std::vector<uint16_t> lengths = FixedLiteralLengths();
  Build b(lengths, 257, kLengthBase, kLengthExtra, 7);
  std::vector<uint32_t> codes = ReversedCanonicalCodes(lengths);

  FakeBits plain{codes[200] | 0xFFFFFE00u};  // a 9-bit code, through a sub-table
  const TDecodeEntry* e = DecodeSymbol<false>(b.table, b.lookupBits, plain);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Value, 200);
  EXPECT_EQ(plain.dumped, 9);

  FakeBits complemented{~(codes[65] | 0x00000F00u)};  // 8 bits, stored complemented
  e = DecodeSymbol<true>(b.table, b.lookupBits, complemented);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Value, 65);
  EXPECT_EQ(complemented.dumped, 8);

  FakeBits reserved{codes[287]};
  EXPECT_EQ(DecodeSymbol<false>(b.table, b.lookupBits, reserved), nullptr);
  FakeBits any{0};
  EXPECT_EQ(DecodeSymbol<false>(nullptr, 0, any), nullptr);
}

}  // namespace
