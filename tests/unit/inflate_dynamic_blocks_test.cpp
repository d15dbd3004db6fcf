// Inflate's dynamic block headers in hand-made streams: the widest HLIT and
// HDIST, the symbols beyond them, the repeat codes of the code lengths at
// their corners, and one stream of every block type.
#include <gtest/gtest.h>

#include <vector>

#include "engine/unzip.h"
#include "tests/support/gtest_inflate.h"
#include "tests/support/zip_writer.h"

namespace {

std::vector<StreamCase> DynamicBlockCases() {
  StreamCases add;
  const PrefixCode& lit = FixedLit();
  const PrefixCode& dist = FixedDist();
  const Bytes abc = TextBytes("abc");

  {
    // HLIT 288 and HDIST 32: every symbol of either field is accepted.
    std::vector<uint16_t> litLengths(288, 8);
    for (int s = 224; s < 288; ++s) litLengths[s] = 9;
    PrefixCode big(litLengths), allDistances(std::vector<uint16_t>(32, 5));
    std::vector<DeflateToken> tokens = Literals(TextBytes("hello, world"));
    tokens.push_back(Match(7, 7));
    tokens.push_back(Match(258, 1));
    tokens.push_back(Match(30, 270));
    DeflateBitWriter w;
    PutDynamicHeader(w, true, big, allDistances);
    PutTokens(w, big, allDistances, tokens);
    add("DynamicHlit288Hdist32", w, uzOk, Expand(tokens));

    DeflateBitWriter d30;
    PutDynamicHeader(d30, true, big, allDistances);
    PutTokens(d30, big, allDistances, Literals(abc), false);
    big.Put(d30, 257);
    allDistances.Put(d30, 30);
    add("DynamicDistanceSymbol30", d30, uzArchiveError);

    DeflateBitWriter l287;
    PutDynamicHeader(l287, true, big, allDistances);
    PutTokens(l287, big, allDistances, Literals(abc), false);
    big.Put(l287, 287);
    add("DynamicLengthSymbol287", l287, uzArchiveError);
  }
  {
    // The first code-length symbol is 16: it repeats length 0.
    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    litLengths[0] = litLengths[1] = litLengths[2] = 0;
    litLengths[242] = litLengths[243] = litLengths[244] = 8;
    std::vector<uint16_t> rest(litLengths.begin() + 3, litLengths.end());
    rest.push_back(1);  // the one distance code
    std::vector<CodeLengthSymbol> symbols = {{16, 0}};
    for (const CodeLengthSymbol& s : PlainCodeLengths(rest)) symbols.push_back(s);
    PrefixCode code(litLengths), one(std::vector<uint16_t>{1});
    std::vector<DeflateToken> tokens = {Literal(3), Literal('A'), Match(5, 1), Literal(244)};
    DeflateBitWriter w;
    PutDynamicHeader(w, true, 286, 1, FlatCodeLengthCode(), symbols);
    PutTokens(w, code, one, tokens);
    add("CodeLengthsStartWithRepeat16", w, uzOk, Expand(tokens));
  }
  {
    // A 16 right after a repeat of zeros (17 or 18) repeats length 0, not
    // the length before the zeros: literals 242-255 have no code, and the
    // code is complete only if they stay without one.
    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    std::vector<uint16_t> head(litLengths.begin(), litLengths.begin() + 242);
    std::vector<uint16_t> tail(litLengths.begin() + 256, litLengths.end());
    tail.push_back(1);  // the one distance code
    struct Zeros {
      const char* name;
      std::vector<CodeLengthSymbol> repeats;  // the 14 lengths of 242-255
    };
    for (const Zeros& z :
         {Zeros{"Repeat16After17RepeatsZero", {{17, 0}, {16, 0}, {17, 5}}},  // 3 + 3 + 8
          Zeros{"Repeat16After18RepeatsZero", {{18, 0}, {16, 0}}}}) {      // 11 + 3
      std::vector<CodeLengthSymbol> symbols = PlainCodeLengths(head);
      symbols.insert(symbols.end(), z.repeats.begin(), z.repeats.end());
      for (const CodeLengthSymbol& s : PlainCodeLengths(tail)) symbols.push_back(s);
      PrefixCode code(litLengths), one(std::vector<uint16_t>{1});
      std::vector<DeflateToken> tokens = {Literal('r'), Literal(241), Match(4, 1), Literal(0)};
      DeflateBitWriter w;
      PutDynamicHeader(w, true, 286, 1, FlatCodeLengthCode(), symbols);
      PutTokens(w, code, one, tokens);
      add(z.name, w, uzOk, Expand(tokens));
    }
  }
  {
    // HDIST 4, all zero, sent as one repeat 17 that ends exactly at
    // HLIT + HDIST, or one that would run past it.
    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    PrefixCode code(litLengths), none(std::vector<uint16_t>(4, 0));
    for (uint32_t extra : {1u, 2u}) {
      std::vector<CodeLengthSymbol> symbols = PlainCodeLengths(litLengths);
      symbols.push_back({17, extra});  // 3 + extra zeros
      DeflateBitWriter w;
      PutDynamicHeader(w, true, 286, 4, FlatCodeLengthCode(), symbols);
      PutTokens(w, code, none, Literals(abc));
      add(extra == 1 ? "RepeatEndsAtLastLength" : "RepeatRunsPastLastLength", w,
          extra == 1 ? uzOk : uzArchiveError, abc);
    }
  }
  {
    // A repeat runs on from the literal/length lengths (286, 287) into the
    // distance lengths (0).
    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    std::vector<CodeLengthSymbol> symbols = PlainCodeLengths(litLengths);
    litLengths.resize(288, 0);
    symbols.push_back({17, 0});  // 286, 287 and distance 0
    symbols.push_back({1, 0});
    symbols.push_back({1, 0});
    PrefixCode code(litLengths), distances(std::vector<uint16_t>{0, 1, 1});
    std::vector<DeflateToken> tokens = {Literal('m'), Literal('n'), Match(9, 3), Match(4, 2)};
    DeflateBitWriter w;
    PutDynamicHeader(w, true, 288, 3, FlatCodeLengthCode(), symbols);
    PutTokens(w, code, distances, tokens);
    add("RepeatRunsIntoDistanceLengths", w, uzOk, Expand(tokens));
  }
  {
    // One stream of every block type.
    std::vector<uint16_t> litLengths = GeneralLiteralLengths();
    PrefixCode code(litLengths), distances(std::vector<uint16_t>(30, 5));
    std::vector<DeflateToken> fixedTokens = {Literal('t'), Literal('w'), Literal('o'),
                                             Match(12, 3)};
    std::vector<DeflateToken> dynamicTokens = Literals(TextBytes("three"));
    dynamicTokens.push_back(Match(40, 17));
    DeflateBitWriter w;
    w.Stored(false, TextBytes("one"));
    w.Header(false, 1);
    PutTokens(w, lit, dist, fixedTokens);
    PutDynamicHeader(w, true, code, distances);
    PutTokens(w, code, distances, dynamicTokens);
    add("EveryBlockType", w, uzOk, Expand(dynamicTokens, Expand(fixedTokens, TextBytes("one"))));
  }
  return add.list;
}

TEST_P(InflateHandMade, GivesItsResultAndOutput) { ExpectStreamCase(folder_, GetParam()); }

INSTANTIATE_TEST_SUITE_P(DynamicBlocks, InflateHandMade, ::testing::ValuesIn(DynamicBlockCases()),
                         StreamCaseName);

}  // namespace
