// Inflate's decode tables: incomplete and oversubscribed codes, codes without
// a table, unused patterns of an incomplete code, in hand-made streams; and
// the fixed code's tables built once for the process.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine_seams.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "tests/support/gtest_inflate.h"
#include "tests/support/zip_writer.h"

namespace {

std::vector<StreamCase> TableCases() {
  StreamCases add;
  const Bytes abc = TextBytes("abc");

  {
    // Incomplete and oversubscribed literal/length codes.
    std::vector<uint16_t> incomplete = GeneralLiteralLengths();
    incomplete[240] = 0;
    std::vector<uint16_t> oversubscribed = GeneralLiteralLengths();
    oversubscribed[242] = 8;
    struct Code {
      const char* name;
      std::vector<uint16_t> lengths;
    };
    for (const Code& c : {Code{"IncompleteLiteralLengthCode", incomplete},
                          Code{"OversubscribedLiteralLengthCode", oversubscribed}}) {
      // The codes that follow would decode, if the code were taken.
      PrefixCode code(c.lengths), one(std::vector<uint16_t>{1});
      DeflateBitWriter w;
      PutDynamicHeader(w, true, code, one);
      PutTokens(w, code, one, {Literal('a'), Match(3, 1)});
      add(c.name, w, uzArchiveError);
    }
  }
  {
    // Code-length codes: incomplete, oversubscribed, all zero (no table),
    // and a lone 1-bit code met at its unused pattern.
    std::vector<uint16_t> incomplete = FlatCodeLengthCode();
    incomplete[15] = 0;
    std::vector<uint16_t> oversubscribed = FlatCodeLengthCode();
    oversubscribed[17] = 4;
    std::vector<uint16_t> empty(19, 0);
    struct Header {
      const char* name;
      std::vector<uint16_t> lengths;
    };
    for (const Header& h : {Header{"IncompleteCodeLengthCode", incomplete},
                            Header{"OversubscribedCodeLengthCode", oversubscribed},
                            Header{"EmptyCodeLengthCode", empty}}) {
      // The lengths that follow would make a block of "abc", if the code
      // were taken.
      std::vector<uint16_t> litLengths = GeneralLiteralLengths();
      std::vector<CodeLengthSymbol> symbols;
      if (h.lengths != empty) {  // which has no code to send them with
        symbols = PlainCodeLengths(litLengths);
        symbols.push_back({1, 0});
      }
      DeflateBitWriter w;
      PutDynamicHeader(w, true, 286, 1, h.lengths, symbols);
      PrefixCode code(litLengths), one(std::vector<uint16_t>{1});
      PutTokens(w, code, one, Literals(abc));
      add(h.name, w, uzArchiveError);
    }
    std::vector<uint16_t> lone(19, 0);
    lone[8] = 1;
    DeflateBitWriter w;
    PutDynamicHeader(w, true, 257, 1, lone, {{8, 0}});  // symbol 8 is "0"
    w.Bits(1, 1).Bits(0, 32);                           // "1" is no code
    add("LoneCodeLengthCodeUnusedPattern", w, uzArchiveError);
  }
  {
    // Codes without a table: an all-zero literal/length code, and a length
    // code in a block that has no distance code.
    std::vector<CodeLengthSymbol> zeros = {{18, 127}, {18, 108}, {0, 0}};  // 138 + 119 + 1
    DeflateBitWriter w;
    PutDynamicHeader(w, true, 257, 1, FlatCodeLengthCode(), zeros);
    w.Bits(0, 32);
    add("EmptyLiteralLengthCode", w, uzArchiveError);

    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    PrefixCode code(litLengths), none(std::vector<uint16_t>{0});
    DeflateBitWriter literalsOnly;
    PutDynamicHeader(literalsOnly, true, code, none);
    PutTokens(literalsOnly, code, none, Literals(abc));
    add("NoDistanceCodeLiteralsOnly", literalsOnly, uzOk, abc);

    DeflateBitWriter withMatch;
    PutDynamicHeader(withMatch, true, code, none);
    PutTokens(withMatch, code, none, Literals(abc), false);
    code.Put(withMatch, 257);
    withMatch.Bits(0, 32);
    add("NoDistanceCodeLengthMet", withMatch, uzArchiveError);
  }
  {
    // An incomplete distance code is accepted; only its unused patterns fail.
    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    PrefixCode code(litLengths), half(std::vector<uint16_t>{2, 2});  // "00", "01"
    std::vector<DeflateToken> tokens = {Literal('k'), Literal('l'), Match(3, 1), Match(4, 2)};
    DeflateBitWriter w;
    PutDynamicHeader(w, true, code, half);
    PutTokens(w, code, half, tokens);
    add("IncompleteDistanceCodeAccepted", w, uzOk, Expand(tokens));

    DeflateBitWriter unused;
    PutDynamicHeader(unused, true, code, half);
    PutTokens(unused, code, half, tokens, false);
    code.Put(unused, 257);
    unused.Code(3, 2).Bits(0, 32);
    add("IncompleteDistanceCodeUnusedPattern", unused, uzArchiveError);
  }
  {
    // A literal/length code of one 1-bit code, the end of block: complete.
    std::vector<uint16_t> litLengths(257, 0);
    litLengths[256] = 1;
    PrefixCode code(litLengths), none(std::vector<uint16_t>{0});
    std::vector<CodeLengthSymbol> symbols = {{18, 127}, {18, 107}, {1, 0}, {0, 0}};  // 138 + 118
    DeflateBitWriter w;
    PutDynamicHeader(w, true, 257, 1, FlatCodeLengthCode(), symbols);
    PutTokens(w, code, none, {});
    add("LoneEndOfBlockCode", w, uzOk);

    DeflateBitWriter unused;
    PutDynamicHeader(unused, true, 257, 1, FlatCodeLengthCode(), symbols);
    unused.Bits(1, 1).Bits(0, 32);
    add("LoneEndOfBlockCodeUnusedPattern", unused, uzArchiveError);
  }
  return add.list;
}

TEST_P(InflateHandMade, GivesItsResultAndOutput) { ExpectStreamCase(folder_, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Tables, InflateHandMade, ::testing::ValuesIn(TableCases()),
                         StreamCaseName);

// The fixed code's tables are built once for the process, not per block: a
// megabyte of empty fixed blocks builds no table beyond the first two.
TEST_F(InflateTest, FixedBlocksBuildTheirTablesOnce) {
  DeflateBitWriter out;
  for (int i = 0; i < 840000; ++i) out.Header(false, 1).Code(0, 7);  // end of block only
  Bytes stream = out.Header(true, 1).Code(0, 7).Finish();
  ASSERT_GT(stream.size(), size_t(1000000));
  const uint32_t before = TestSeams<TEngineSeams>().decodeTableBuilds;
  DeflateOutcome result = InflateFromFile(folder_, stream);
  EXPECT_EQ(result.result, uzOk);
  EXPECT_TRUE(result.output.empty());
  EXPECT_GE(ConsumedSize, int32_t(stream.size()));
  EXPECT_LE(TestSeams<TEngineSeams>().decodeTableBuilds - before, 2u);
  // Another entry's fixed blocks build nothing more, and decode as before.
  const uint32_t again = TestSeams<TEngineSeams>().decodeTableBuilds;
  Bytes data = TextBytes("fixed block, fixed tables");
  EXPECT_EQ(ExtractDeflated(folder_, FixedLiterals(data), data).output, data);
  EXPECT_EQ(TestSeams<TEngineSeams>().decodeTableBuilds, again);
}

}  // namespace
