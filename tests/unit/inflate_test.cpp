// Inflate: hand-made streams for every check and window corner, streaming
// entries, aborts and failed writes, zlib as an oracle (where the host has
// it), the peer fixtures, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "engine/decode_table.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/deflate_entry.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

#if ORVALIS_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Every extraction starts from a clean platform: no hooks, no faults.
class InflateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Platform::TestHooks() = Platform::Hooks();
    Platform::ResetFaults();
  }
  TempFolder folder_;
};

const PrefixCode& FixedLit() {
  static const PrefixCode code = PrefixCode::FixedLiteralLength();
  return code;
}
const PrefixCode& FixedDist() {
  static const PrefixCode code = PrefixCode::FixedDistance();
  return code;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// A complete literal/length code for HLIT 286 with every length symbol and
// the literals 242-255 unused: 0-239 eight bits, 240, 241 and 256-285 nine.
std::vector<uint16_t> GeneralLiteralLengths() {
  std::vector<uint16_t> lengths(286, 0);
  for (int s = 0; s < 240; ++s) lengths[s] = 8;
  lengths[240] = lengths[241] = 9;
  for (int s = 256; s < 286; ++s) lengths[s] = 9;
  return lengths;
}

// ===== Hand-made streams =====

struct StreamCase {
  std::string name;
  Bytes stream;
  int32_t result;
  Bytes output;  // what an uzOk extraction writes
};

std::vector<StreamCase> HandMadeCases() {
  std::vector<StreamCase> cases;
  auto add = [&](const std::string& name, const DeflateBitWriter& w, int32_t result,
                 const Bytes& output = {}) {
    cases.push_back({name, w.Finish(), result, output});
  };
  const PrefixCode& lit = FixedLit();
  const PrefixCode& dist = FixedDist();
  const Bytes abc = TextBytes("abc");

  // Stored blocks.
  {
    DeflateBitWriter w;
    w.Stored(true, {});
    add("StoredEmptyLastBlock", w, uzOk);
  }
  {
    DeflateBitWriter w;
    w.Header(false, 1);
    PutTokens(w, lit, dist, Literals(abc));
    w.Stored(true, {});
    add("StoredEmptyBlockEndsAfterCodes", w, uzOk, abc);
  }
  {
    DeflateBitWriter w;
    w.StoredWithNlen(true, abc, 0xFFFF);
    add("StoredNlenNotComplementOfLen", w, uzArchiveError);
  }
  {
    Bytes data = NoiseBytes(70000, 1);
    DeflateBitWriter w;
    w.Stored(false, Slice(data, 0, 40000)).Stored(true, Slice(data, 40000, 30000));
    add("StoredBlocksAcrossWindows", w, uzOk, data);
  }
  {
    DeflateBitWriter w;
    w.Header(true, 3);
    add("BlockType3", w, uzArchiveError);
  }

  // Fixed blocks.
  {
    DeflateBitWriter w;
    w.Header(true, 1);
    PutTokens(w, lit, dist, {});
    add("FixedEndOfBlockOnly", w, uzOk);
  }
  struct Tokens {
    const char* name;
    std::vector<DeflateToken> tokens;
  };
  for (const Tokens& t :
       {Tokens{"LiteralThenLongestMatchAtDistanceOne", {Literal('x'), Match(258, 1)}},
        Tokens{"MatchBeforeFirstByteReadsZeros",
               {Match(10, 100), Literal('z'), Literal('y'), Match(6, 4)}}}) {
    DeflateBitWriter w;
    w.Header(true, 1);
    PutTokens(w, lit, dist, t.tokens);
    add(t.name, w, uzOk, Expand(t.tokens));
  }
  // Matches at the window's edges, after a stored block has filled it.
  struct Edge {
    const char* name;
    size_t before;
    std::vector<DeflateToken> tokens;
  };
  for (const Edge& e : {
           // Destination runs past the end: 8 bytes, a flush, 12 more from index 0.
           Edge{"MatchDestinationCrossesWindowEnd", 32760, {Match(20, 30), Match(258, 300)}},
           // Source runs past the end: 8 bytes from 32760, then from index 0.
           Edge{"MatchSourceCrossesWindowEnd", 32773, {Match(20, 13), Match(258, 32767)}},
           // Distance 32768: source and destination coincide in the window.
           Edge{"Distance32768RepeatsTheLastWindow",
                32768,
                {Match(258, 32768), Literal('q'), Match(258, 32768), Match(3, 32768)}},
           Edge{"Distance32768MidWindow", 40000, {Match(258, 32768), Match(100, 32768)}},
           // Short matches may write past their end and put those bytes back:
           // far matches right after them read exactly those bytes.
           Edge{"FarMatchesReadTheBytesAfterShortMatches",
                40000,
                {Match(3, 100), Match(20, 32766), Match(5, 9), Match(12, 32761), Literal('r'),
                 Match(3, 32760), Match(30, 32767), Match(4, 16), Match(9, 32759)}},
       }) {
    Bytes first = NoiseBytes(e.before, 2);
    DeflateBitWriter w;
    w.Stored(false, first).Header(true, 1);
    PutTokens(w, lit, dist, e.tokens);
    add(e.name, w, uzOk, Expand(e.tokens, first));
  }

  // Dynamic blocks.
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
  return cases;
}

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class InflateHandMade : public InflateTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(InflateHandMade, GivesItsResultAndOutput) {
  const StreamCase& c = GetParam();
  DeflateOutcome out = ExtractDeflated(folder_, c.stream, c.output);
  EXPECT_EQ(out.result, c.result) << ResultName(out.result);
  if (c.result == uzOk) {
    EXPECT_TRUE(out.output == c.output)
        << "output of " << out.output.size() << " bytes, expected " << c.output.size();
  } else {
    EXPECT_FALSE(out.outputLeft);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateHandMade, ::testing::ValuesIn(HandMadeCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return info.param.name;
                         });

// The symbols that no stream may use fail where they are met: the codes
// before them were decoded (the window still holds them).
TEST_F(InflateTest, ReservedSymbolsFailWhenMet) {
  struct Reserved {
    int length;    // the literal/length symbol
    int distance;  // its distance symbol, or -1
  };
  for (const Reserved& r :
       {Reserved{286, -1}, Reserved{287, -1}, Reserved{257, 30}, Reserved{257, 31}}) {
    DeflateBitWriter w;
    w.Header(true, 1);
    PutTokens(w, FixedLit(), FixedDist(), Literals(TextBytes("abc")), false);
    FixedLit().Put(w, r.length);
    if (r.distance >= 0) FixedDist().Put(w, r.distance);
    DeflateOutcome out = InflateFromFile(folder_, w.Finish());
    EXPECT_EQ(out.result, uzArchiveError) << r.length << " " << r.distance;
    EXPECT_TRUE(out.output == TextBytes("abc")) << r.length << " " << r.distance;
  }
}

// ===== Window flushes, aborts, truncation =====

// A fixed block of literals standing for `data`.
Bytes FixedLiterals(const Bytes& data) {
  DeflateBitWriter w;
  w.Header(true, 1);
  PutTokens(w, FixedLit(), FixedDist(), Literals(data));
  return w.Finish();
}

TEST_F(InflateTest, EntryOfExactlyOneWindowFlushesOnceThenNothing) {
  Bytes data = NoiseBytes(32768, 3);
  // The second write would fail: there is none, the final flush has 0 bytes.
  DeflateEntryOptions secondWriteFails;
  secondWriteFails.failWriteAfter = 1;
  DeflateOutcome out = ExtractDeflated(folder_, FixedLiterals(data), data, secondWriteFails);
  EXPECT_EQ(out.result, uzOk) << ResultName(out.result);
  EXPECT_TRUE(out.output == data);

  // One byte more needs the final flush, and its failure is the entry's.
  Bytes longer = NoiseBytes(32769, 3);
  out = ExtractDeflated(folder_, FixedLiterals(longer), longer, secondWriteFails);
  EXPECT_EQ(out.result, uzWriteError) << ResultName(out.result);
  EXPECT_FALSE(out.outputLeft);
}

TEST_F(InflateTest, FailedFlushOfAFullWindowStopsTheEntry) {
  Bytes data = NoiseBytes(100000, 4);
  for (const Bytes& stream :
       {FixedLiterals(data), DeflateBitWriter().Stored(true, Slice(data, 0, 65535)).Finish()}) {
    DeflateEntryOptions firstWriteFails;
    firstWriteFails.failWriteAfter = 0;
    DeflateOutcome out = ExtractDeflated(folder_, stream, data, firstWriteFails);
    EXPECT_EQ(out.result, uzWriteError) << ResultName(out.result);
    EXPECT_FALSE(out.outputLeft);
  }
}

// The local header claims fewer compressed bytes than the stream has: the
// refill after them marks the input used up, and the decoder stops at the
// next stored byte or code.
TEST_F(InflateTest, DataEndingInsideABlockIsAReadError) {
  Bytes data = NoiseBytes(30000, 5);
  struct Cut {
    const char* name;
    Bytes stream;
  };
  for (const Cut& c : {Cut{"stored", DeflateBitWriter().Stored(true, data).Finish()},
                       Cut{"fixed", FixedLiterals(data)}}) {
    DeflateEntryOptions cut;
    cut.declaredSize = 5000;
    DeflateOutcome out = ExtractDeflated(folder_, c.stream, data, cut);
    EXPECT_EQ(out.result, uzReadError) << c.name << ": " << ResultName(out.result);
    EXPECT_FALSE(out.outputLeft) << c.name;
  }
}

// A stored block whose last byte comes from a refill that finds the
// compressed size passed: every byte of the block is copied (from the stale
// buffer, whose first byte here equals the missing one), yet the block ends
// with uzReadError. Two more declared bytes let that refill read.
TEST_F(InflateTest, StoredBlockFinishedByAnExhaustedRefillIsAReadError) {
  Bytes data = NoiseBytes(2044, 9);
  data.back() = 0x01;  // the stream's first byte: BFINAL 1, BTYPE 00
  Bytes stream = DeflateBitWriter().Stored(true, data).Finish();
  ASSERT_EQ(stream.size(), 2049u);  // the last byte opens the second input block
  for (int32_t declared : {2045, 2046}) {
    DeflateEntryOptions options;
    options.declaredSize = declared;  // exhausted when declared + 2 < 2048
    DeflateOutcome out = ExtractDeflated(folder_, stream, data, options);
    int32_t expected = declared == 2045 ? uzReadError : uzOk;
    EXPECT_EQ(out.result, expected) << declared << ": " << ResultName(out.result);
    EXPECT_EQ(out.outputLeft, expected == uzOk) << declared;
  }
}

// The progress receiver asks to stop once a third of the input is read; the
// decoder stops at the next stored byte or code.
TEST_F(InflateTest, AbortFromTheProgressReceiverStopsTheEntry) {
  Bytes data = NoiseBytes(60000, 6);
  for (const Bytes& stream :
       {FixedLiterals(data), DeflateBitWriter().Stored(true, data).Finish()}) {
    std::vector<uint16_t> reports;
    Platform::TestHooks().sendProgress = [&](uint16_t, int16_t, uint16_t* word) {
      reports.push_back(*word);
      if (*word >= 30 && *word < 100) *word = 0xFFFF;
    };
    DeflateEntryOptions withReceiver;
    withReceiver.notifyWindow = 1;
    DeflateOutcome out = ExtractDeflated(folder_, stream, data, withReceiver);
    EXPECT_EQ(out.result, uzAborted) << ResultName(out.result);
    EXPECT_FALSE(out.outputLeft);
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports.back(), 100);  // stopped before the end
  }
}

// ===== Streaming entries =====

// A streaming writer puts zero sizes in the local header and the CRC-32 in a
// descriptor after the data; the descriptor is read on from the bits that
// follow the final block, with or without the descriptor's signature.
TEST_F(InflateTest, StreamingEntriesTakeTheDescriptorCrc) {
  struct Streamed {
    const char* name;
    Bytes data;
    Bytes stream;
  };
  Bytes small = TextBytes("streamed, with a descriptor");
  Bytes large = NoiseBytes(50000, 7);
  // 2035 stored bytes: a 2040-byte stream, whose descriptor straddles the
  // first 2048-byte input block.
  Bytes straddling = NoiseBytes(2035, 8);
  for (const Streamed& s :
       {Streamed{"small fixed", small, FixedLiterals(small)},
        Streamed{"large fixed", large, FixedLiterals(large)},
        Streamed{"straddling", straddling, DeflateBitWriter().Stored(true, straddling).Finish()}}) {
    for (bool sizesInLocalHeader : {false, true}) {
      DeflateEntryOptions options;
      options.sizesInLocalHeader = sizesInLocalHeader;
      options.descriptor = Descriptor::WithSignature;
      DeflateOutcome out = ExtractDeflated(folder_, s.stream, s.data, options);
      EXPECT_EQ(out.result, uzOk) << s.name << " " << sizesInLocalHeader << ": "
                                  << ResultName(out.result);
      EXPECT_TRUE(out.output == s.data) << s.name;

      options.descriptor = Descriptor::WithoutSignature;
      out = ExtractDeflated(folder_, s.stream, s.data, options);
      EXPECT_EQ(out.result, uzOk)
          << s.name << " " << sizesInLocalHeader << ": " << ResultName(out.result);
      EXPECT_TRUE(out.output == s.data) << s.name;
    }
  }
}

// ===== zlib as an oracle =====

#if ORVALIS_HAVE_ZLIB

// Text-like words, noise, runs of one byte and copies of earlier stretches
// from up to 40000 bytes back: matches of every length and distance.
Bytes MixedData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ",   "window ", "of ",     "deflate ",
                                       "holds ", "32768 ",  "bytes, ", "and ",
                                       "each ",  "match ",  "copies\n"};
  Bytes out;
  uint32_t x = seed * 2654435761u + 12345;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  while (out.size() < size) {
    switch (next() % 8) {
      case 0: {
        Bytes noise = NoiseBytes(1 + next() % 300, next());
        out.insert(out.end(), noise.begin(), noise.end());
        break;
      }
      case 1:
        out.insert(out.end(), 1 + next() % 1000, uint8_t(next()));
        break;
      case 2:
        if (out.size() > 3) {
          size_t distance = 1 + next() % (out.size() < 40000 ? out.size() : 40000);
          size_t length = 3 + next() % 600;
          for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        }
        break;
      default: {
        const char* w = kWords[next() % 11];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        break;
      }
    }
  }
  out.resize(size);
  return out;
}

struct ZlibSettings {
  int level = Z_DEFAULT_COMPRESSION;
  int windowBits = 15;
  int strategy = Z_DEFAULT_STRATEGY;
  int memLevel = 8;
  size_t flushEvery = 0;  // a Z_SYNC_FLUSH (empty stored block) this often; 0: none
  int flush = Z_SYNC_FLUSH;
};

// A raw deflate stream of `data` made by zlib.
Bytes ZlibDeflate(const Bytes& data, const ZlibSettings& z) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, z.level, Z_DEFLATED, -z.windowBits, z.memLevel, z.strategy), Z_OK);
  Bytes out;
  uint8_t chunk[16384];
  size_t at = 0;
  int flush;
  do {
    size_t step = z.flushEvery != 0 ? z.flushEvery : data.size();
    size_t take = data.size() - at < step ? data.size() - at : step;
    s.next_in = const_cast<Bytef*>(data.data() + at);
    s.avail_in = uInt(take);
    at += take;
    flush = at == data.size() ? Z_FINISH : z.flush;
    do {
      s.next_out = chunk;
      s.avail_out = sizeof chunk;
      deflate(&s, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    } while (s.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&s);
  return out;
}

TEST_F(InflateTest, ZlibStreamsOfEveryLevelAndWindowDecodeToTheirInput) {
  for (size_t size :
       {size_t(0), size_t(1), size_t(257), size_t(32768), size_t(32769), size_t(100000)}) {
    Bytes data = MixedData(size, uint32_t(size));
    for (int level = 0; level <= 9; ++level) {
      for (int windowBits : {9, 12, 15}) {
        ZlibSettings z;
        z.level = level;
        z.windowBits = windowBits;
        DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, z), data);
        ASSERT_EQ(out.result, uzOk)
            << "size " << size << " level " << level << " window " << windowBits;
        ASSERT_TRUE(out.output == data)
            << "size " << size << " level " << level << " window " << windowBits;
      }
    }
  }
}

TEST_F(InflateTest, ZlibStreamsOfEveryStrategyDecodeToTheirInput) {
  const std::pair<int, const char*> strategies[] = {{Z_FILTERED, "filtered"},
                                                    {Z_HUFFMAN_ONLY, "huffman-only"},
                                                    {Z_RLE, "rle"},
                                                    {Z_FIXED, "fixed"}};
  for (size_t size : {size_t(1000), size_t(70000), size_t(200000)}) {
    Bytes data = MixedData(size, uint32_t(size) + 1);
    for (auto [strategy, name] : strategies) {
      for (int windowBits = 9; windowBits <= 15; ++windowBits) {
        for (int level : {1, 6, 9}) {
          ZlibSettings z;
          z.level = level;
          z.windowBits = windowBits;
          z.strategy = strategy;
          DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, z), data);
          ASSERT_EQ(out.result, uzOk) << name << " size " << size << " window " << windowBits;
          ASSERT_TRUE(out.output == data) << name << " size " << size << " window " << windowBits;
        }
      }
    }
  }
}

// Small memory levels make many small blocks; flushes add empty stored
// blocks and byte alignments in the middle of the stream.
TEST_F(InflateTest, ZlibStreamsWithManyBlocksAndFlushesDecodeToTheirInput) {
  Bytes data = MixedData(150000, 99);
  struct Variant {
    const char* name;
    ZlibSettings z;
  };
  ZlibSettings small;
  small.memLevel = 1;
  ZlibSettings sync;
  sync.flushEvery = 997;
  ZlibSettings full;
  full.flushEvery = 5000;
  full.flush = Z_FULL_FLUSH;
  ZlibSettings storedSync;
  storedSync.level = 0;
  storedSync.flushEvery = 3001;
  for (const Variant& v :
       {Variant{"memLevel 1", small}, Variant{"sync flushes", sync}, Variant{"full flushes", full},
        Variant{"stored with flushes", storedSync}}) {
    DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, v.z), data);
    EXPECT_EQ(out.result, uzOk) << v.name << ": " << ResultName(out.result);
    EXPECT_TRUE(out.output == data) << v.name;
  }
}

// The descriptor is read on from exactly where the engine's bit input stands
// after the final end-of-block code, including the whole bytes it fetched
// beyond it: streams whose last code falls anywhere in an input block and at
// any bit of a byte, ended by the fast loop or by the byte-at-a-time path.
TEST_F(InflateTest, ZlibStreamsLeaveTheInputWhereTheDescriptorStarts) {
  DeflateEntryOptions options;
  options.descriptor = Descriptor::WithSignature;
  for (int level : {1, 6, 9}) {
    for (uint32_t i = 0; i < 24; ++i) {
      size_t size = 3000 + i * 7919 + size_t(level) * 131;
      Bytes data = MixedData(size, i * 31 + uint32_t(level));
      ZlibSettings z;
      z.level = level;
      DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, z), data, options);
      EXPECT_EQ(out.result, uzOk) << "level " << level << ", " << size << " bytes: "
                                  << ResultName(out.result);
      EXPECT_TRUE(out.output == data) << "level " << level << ", " << size << " bytes";
    }
  }
}

// The same with a 2-bit end-of-block code: its lookup asks for 7 bits more
// than it takes, so the bytes fetched beyond the stream's end depend on
// where in a byte it ends.
TEST_F(InflateTest, ShortEndOfBlockCodesLeaveTheInputWhereTheDescriptorStarts) {
  std::vector<uint16_t> litLengths(267, 9);  // literals: 9 bits, half of the code space
  litLengths[256] = 2;
  litLengths[257] = 3;
  litLengths[258] = 4;
  for (int symbol = 259; symbol <= 266; ++symbol) litLengths[size_t(symbol)] = 7;
  PrefixCode lit(litLengths);
  PrefixCode dist = PrefixCode::FixedDistance();
  DeflateEntryOptions options;
  options.descriptor = Descriptor::WithSignature;
  uint32_t x = 99;
  auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
  for (size_t count = 1; count < 1200; count += 1 + count / 5) {
    std::vector<DeflateToken> tokens;
    size_t produced = 0;
    while (tokens.size() < count) {
      if (produced > 0 && next() % 3 == 0) {
        int length = 3 + int(next() % 8);  // symbols 257-264, no extra bits
        tokens.push_back(Match(length, 1 + int(next() % produced)));
        produced += size_t(length);
      } else {
        tokens.push_back(Literal(uint8_t(next())));
        ++produced;
      }
    }
    DeflateBitWriter w;
    PutDynamicHeader(w, true, lit, dist);
    PutTokens(w, lit, dist, tokens);
    Bytes data = Expand(tokens);
    DeflateOutcome out = ExtractDeflated(folder_, w.Finish(), data, options);
    EXPECT_EQ(out.result, uzOk) << count << " tokens: " << ResultName(out.result);
    EXPECT_TRUE(out.output == data) << count << " tokens";
  }
}

#endif  // ORVALIS_HAVE_ZLIB

// ===== Peer fixtures =====

std::vector<std::vector<std::string>> ManifestRows() {
  Bytes text = FixtureBytes("MANIFEST.tsv");
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  std::getline(lines, line);  // column names
  while (std::getline(lines, line)) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) columns.push_back(field);
    if (columns.size() >= 6) rows.push_back(columns);
  }
  return rows;
}

#define SKIP_WITHOUT_FIXTURES() \
  if (FixturesDir().empty())    \
  GTEST_SKIP() << "the peer fixtures (shared/fixtures/peers) are not on this machine"

// Archives that cannot come out right with this engine, or are broken on
// purpose, by path prefix.
const std::pair<const char*, const char*> kArchivesNotExpectedToExtract[] = {
    {"commons-compress/COMPRESS-228.zip", "ZIP64 sizes: the engine reads 32-bit sizes only"},
    {"dotnet-runtime-assets/ZipTestData/StrangeZipFiles/extradata/", "ZIP64 sizes"},
    {"libzip/zip64.zip", "ZIP64 sizes"},
    {"sharpcompress/Zip.zip64.zip", "ZIP64 sizes"},
    {"libarchive/test_read_format_zip_uncompressed_size_off_by_4gib.zip", "a size above 4 GiB"},
    {"dotnet-runtime-assets/ZipTestData/badzipfiles/", "broken on purpose (the folder says so)"},
    {"dotnet-runtime-assets/ZipTestData/StrangeZipFiles/filenameTimeAndSizesDifferentInLH.zip",
     "the local header's sizes are not the entry's, and the engine reads the local header"},
    {"libzip/incons-",
     "local and central records disagree on purpose (libzip's consistency tests)"},
    {"libzip/broken.zip", "entries with bad CRC-32s and bad deflate data on purpose"},
    {"libzip/gap", "the first entry's CRC-32 is not that of its stored bytes"},
    {"libarchive/test_read_format_zip.zip", "file2's descriptor carries a wrong CRC-32"},
    {"libarchive/test_read_data_into_fd_size_exceeds_declared_",
     "more data than the declared size"},
    {"libarchive/test_read_format_zip_size_exceeds_declared_", "more data than the declared size"},
    {"go-archive-zip/go-no-datadesc-sig.zip",
     "descriptors without signature: their first 4 bytes (the CRC-32) are skipped, uzCrcError"},
    {"sharpcompress/Zip.deflate.dd-.zip", "descriptors without signature, likewise"},
    {"sharpcompress/Infozip.nocomp.multi.zip", "a split archive: offsets into other parts"},
    {"sharpcompress/WinZip26.nocomp.multi.zip", "a split archive"},
};

bool ExpectedToExtract(const std::string& path) {
  for (const auto& [prefix, reason] : kArchivesNotExpectedToExtract)
    if (path.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return false;
  return true;
}

// Every stored and deflated entry of the other archives extracts with the
// CRC-32 and size of its directory record. Stored entries with flag bit 3
// are left out: with size 0 in the local header, nothing is copied and the
// descriptor is read from the start of the data (uzCrcError by design).
TEST_F(InflateTest, PeerArchiveEntriesExtractWithTheirCrc) {
  SKIP_WITHOUT_FIXTURES();
  int extracted = 0;
  std::vector<std::string> failures;
  for (const auto& row : ManifestRows()) {
    const std::string& path = row[0];
    if (row[5] != "archive" || !ExpectedToExtract(path)) continue;
    std::string archive = FixtureEnginePath(path);
    TZipSearchRec record{};
    for (int32_t r = FindFirstInZip(archive.c_str(), record); r == kZipEntryFound;
         r = FindNextInZip(record)) {
      std::string name = record.Name;
      bool folderEntry = !name.empty() && name.back() == '\\';
      bool storedStreamed = record.Method == 0 && (record.Flags & 8);
      if ((record.Method != 0 && record.Method != 8) || (record.Flags & 1) || folderEntry ||
          storedStreamed)
        continue;
      DeflateOutcome out = ExtractEntryAt(folder_, archive, record.HeaderOffset);
      ++extracted;
      if (out.result != uzOk || ReferenceCrc32(out.output) != record.Crc32 ||
          out.output.size() != uint32_t(record.UncompressedSize))
        failures.push_back(path + " at " + std::to_string(record.HeaderOffset) + ": " +
                           ResultName(out.result));
    }
    CloseZipSearch(record);
  }
  EXPECT_GT(extracted, 1000);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ===== Deflate vectors of the peers =====

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A raw stream and what it decodes to; a stream that never ends (its last
// block is not final) is run straight from a file, and its output checked
// as a prefix.
struct RawVector {
  std::string stream;       // fixture path
  std::string expected;     // fixture path of the output; "" for none
  size_t from = 0, to = 0;  // a slice of the file (gzip members); 0, 0: all
  int32_t result = uzOk;
  bool endless = false;
};

std::vector<RawVector> RawVectors() {
  std::vector<RawVector> vectors;
  for (const auto& row : ManifestRows()) {
    const std::string& path = row[0];
    if (row[5] != "raw-deflate") continue;
    RawVector v;
    v.stream = path;
    const std::string dotnet = "dotnet-runtime-assets/DeflateTestData/";
    const std::string go = "go-compress-flate/";
    if (path.compare(0, dotnet.size(), dotnet) == 0) {
      v.expected = "dotnet-runtime-assets/UncompressedTestFiles/" + path.substr(dotnet.size());
      // A stream of no bytes: an entry with no data at all is an empty
      // file, whatever its method (Inflate alone would find it truncated).
      if (path == dotnet + "GoogleTestData/empty") v.result = uzOk;
    } else if (path.compare(0, go.size(), go) == 0) {
      // Written without a final block: the input of the test, then no more.
      v.expected = path.substr(0, path.find('.')) + ".in";
      v.endless = true;
    } else if (path == "wuffs/distance-code-31.deflate") {
      v.result = uzArchiveError;
    } else if (path.compare(0, 17, "wuffs/romeo.txt.") == 0) {
      v.expected = "wuffs/romeo.txt";
    } else if (path == "zlib/zeros.raw") {
      v.expected = "";  // 1,234,567 zeros, checked below
    } else {
      v.expected = path + ".decompressed";
    }
    vectors.push_back(v);
  }
  // Raw deflate inside gzip members.
  vectors.push_back({"wuffs/256.bytes.gz", "wuffs/256.bytes", 20, 281});
  vectors.push_back({"wuffs/midsummer.txt.gz", "wuffs/midsummer.txt", 24, 5166});
  vectors.push_back({"wuffs/pi.txt.gz", "wuffs/pi.txt", 17, 48335});
  vectors.push_back({"wuffs/romeo.txt.gz", "wuffs/romeo.txt", 20, 550});
  return vectors;
}

TEST_F(InflateTest, PeerRawStreamsDecodeToTheirExpectedOutput) {
  SKIP_WITHOUT_FIXTURES();
  int checked = 0;
  for (const RawVector& v : RawVectors()) {
    Bytes stream = FixtureBytes(v.stream);
    if (v.to != 0) stream = Slice(stream, v.from, v.to - v.from);
    if (!v.expected.empty() && !FixtureExists(v.expected)) {
      // No output to compare with: a well-formed stream at least decodes.
      if (!v.endless) {
        EXPECT_EQ(InflateFromFile(folder_, stream).result, uzOk) << v.stream;
      }
      continue;
    }
    Bytes expected = v.expected.empty() ? Bytes(1234567, 0) : FixtureBytes(v.expected);
    ++checked;
    if (v.endless) {
      DeflateOutcome out = InflateFromFile(folder_, stream);
      EXPECT_NE(out.result, uzOk) << v.stream;
      EXPECT_GE(out.output.size(), expected.size()) << v.stream;
      EXPECT_TRUE(Bytes(out.output.begin(),
                        out.output.begin() + std::min(out.output.size(), expected.size())) ==
                  expected)
          << v.stream;
      continue;
    }
    DeflateOutcome out = ExtractDeflated(folder_, stream, v.result == uzOk ? expected : Bytes{});
    if (v.result == -1) {
      EXPECT_NE(out.result, uzOk) << v.stream;
    } else {
      EXPECT_EQ(out.result, v.result) << v.stream << ": " << ResultName(out.result);
    }
    if (v.result == uzOk) {
      EXPECT_TRUE(out.output == expected) << v.stream;
    }
    if (out.result != uzOk) {
      EXPECT_FALSE(out.outputLeft) << v.stream;
    }
  }
  EXPECT_GT(checked, 60);
}

std::vector<std::vector<std::string>> VectorTable(const std::string& path) {
  Bytes text = FixtureBytes(path);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {  // column names
      header = false;
      continue;
    }
    std::vector<std::string> columns;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) columns.push_back(field);
    rows.push_back(columns);
  }
  return rows;
}

Bytes FromSpacedHex(const std::string& text) {
  std::istringstream in(text);
  Bytes out;
  std::string byte;
  while (in >> byte) out.push_back(uint8_t(std::stoi(byte, nullptr, 16)));
  return out;
}

// Go's TestStreams: the expected output in hex, or "fail". The engine takes
// every HDIST the field can carry (1-32); a distance symbol of 30 or 31 fails
// only when a match uses it. So the two streams that Go rejects for HDIST
// alone decode here (to nothing).
TEST_F(InflateTest, GoStreamVectorsDecodeOrFailAsListed) {
  SKIP_WITHOUT_FIXTURES();
  const std::set<std::string> acceptedHdist = {
      "complete HCLenTree, complete HLitTree, too large HDistTree",
      "complete HCLenTree, complete HLitTree, empty HDistTree of excessive length 31"};
  int rows = 0;
  for (const auto& row : VectorTable("go-compress-flate/TestStreams-vectors.tsv")) {
    ASSERT_GE(row.size(), 2u);
    std::string want = row.size() > 2 ? row[2] : "";
    bool fails = want == "fail" && acceptedHdist.count(row[0]) == 0;
    Bytes expected = want == "fail" ? Bytes{} : FromHex(want);
    DeflateOutcome out = ExtractDeflated(folder_, FromHex(row[1]), expected);
    ++rows;
    if (fails) {
      EXPECT_NE(out.result, uzOk) << row[0];
      EXPECT_FALSE(out.outputLeft) << row[0];
    } else {
      EXPECT_EQ(out.result, uzOk) << row[0] << ": " << ResultName(out.result);
      EXPECT_TRUE(out.output == expected) << row[0];
    }
  }
  EXPECT_EQ(rows, 28);
}

// Go's TestTruncatedStreams: every proper prefix but the last of a stored
// stream fails.
TEST_F(InflateTest, GoTruncatedStreamsFail) {
  Bytes data = FromHex("000c00f3ff");
  Bytes text = TextBytes("hello, world");
  data.insert(data.end(), text.begin(), text.end());
  Bytes tail = FromHex("010000ffff");
  data.insert(data.end(), tail.begin(), tail.end());
  DeflateOutcome whole = ExtractDeflated(folder_, data, text);
  EXPECT_EQ(whole.result, uzOk);
  for (size_t n = 0; n + 1 < data.size(); ++n) {
    DeflateOutcome out = ExtractDeflated(folder_, Slice(data, 0, n), text);
    EXPECT_NE(out.result, uzOk) << n << " bytes";
    EXPECT_FALSE(out.outputLeft) << n << " bytes";
  }
}

// zlib's infcover: try() streams must fail or decode; inf() streams with a
// 32 KB window that zlib finishes must decode. The length cross-check is
// python's zlib, as the table records it.
TEST_F(InflateTest, ZlibCoverageVectorsDecodeOrFailAsListed) {
  SKIP_WITHOUT_FIXTURES();
  int rows = 0;
  for (const auto& row : VectorTable("zlib/infcover-raw-deflate-vectors.tsv")) {
    ASSERT_GE(row.size(), 8u);
    const std::string& func = row[0];
    const std::string& claim = row[6];
    if (row[4] != "-15") continue;                           // a 256-byte window
    if (func == "inf" && claim != "Z_STREAM_END") continue;  // only says zlib was not done
    bool fails = claim.find("Z_DATA_ERROR") != std::string::npos;
    Bytes stream = FromSpacedHex(row[2]);
    ++rows;
    if (fails) {
      DeflateOutcome out = ExtractDeflated(folder_, stream, {});
      EXPECT_NE(out.result, uzOk) << row[1] << " " << row[3];
      EXPECT_FALSE(out.outputLeft) << row[1];
      continue;
    }
    DeflateOutcome out = InflateFromFile(folder_, stream);
    EXPECT_EQ(out.result, uzOk) << row[1] << " " << row[3] << ": " << ResultName(out.result);
    size_t at = row[7].find("len=");
    if (at != std::string::npos) {
      EXPECT_EQ(out.output.size(), std::stoul(row[7].substr(at + 4))) << row[1] << " " << row[3];
    }
  }
  EXPECT_EQ(rows, 21);
}

// ===== Damaged input =====

// Literals and greedy matches (up to 1024 bytes back) for `data`.
std::vector<DeflateToken> GreedyTokens(const Bytes& data) {
  std::vector<DeflateToken> tokens;
  for (size_t at = 0; at < data.size();) {
    size_t bestLength = 0, bestDistance = 0;
    for (size_t d = 1; d <= at && d <= 1024; ++d) {
      size_t n = 0;
      while (n < 258 && at + n < data.size() && data[at + n] == data[at + n - d]) ++n;
      if (n > bestLength) {
        bestLength = n;
        bestDistance = d;
      }
    }
    if (bestLength >= 3) {
      tokens.push_back(Match(int(bestLength), int(bestDistance)));
      at += bestLength;
    } else {
      tokens.push_back(Literal(data[at++]));
    }
  }
  return tokens;
}

// A small entry of every block type: a dynamic block, a fixed block and a
// stored one, of text (every byte below 240, as the dynamic code wants).
struct SampleEntry {
  Bytes data;
  Bytes zip;
  size_t dataEnd;  // end of the entry's compressed data in the archive
};

SampleEntry MakeSampleEntry() {
  Bytes text;
  for (const std::string& part : {std::string("One window holds 32768 bytes; one match copies "),
                                  std::string("up to 258 of them, from up to 32768 back. ")})
    for (int i = 0; i < 6; ++i) text.insert(text.end(), part.begin(), part.end() - i);
  Bytes first = Slice(text, 0, 300), second = Slice(text, 300, 200),
        third = Slice(text, 500, text.size() - 500);
  PrefixCode code(GeneralLiteralLengths()), distances(std::vector<uint16_t>(30, 5));
  DeflateBitWriter w;
  PutDynamicHeader(w, false, code, distances);
  PutTokens(w, code, distances, GreedyTokens(first));
  w.Header(false, 1);
  PutTokens(w, FixedLit(), FixedDist(), Literals(second));
  w.Stored(true, third);
  ZipEntryPlan entry;
  entry.name = "sample.txt";
  entry.method = 8;
  entry.data = text;
  entry.compressed = w.Finish();
  return {text, BuildZip({entry}), 30 + entry.name.size() + entry.compressed.size()};
}

// Whatever the damage, the entry ends with one of the result codes; the
// output stays only for a checked entry, and then it is the entry's data.
void ExpectCleanOutcome(const TempFolder& folder, const Bytes& zip, const Bytes& data,
                        const std::string& what) {
  folder.Write("damaged.zip", zip);
  DeflateOutcome out = ExtractEntryAt(folder, folder.Engine("damaged.zip"), 0);
  EXPECT_TRUE(out.result >= uzOk && out.result <= uzEncrypted) << what << ": " << out.result;
  EXPECT_EQ(out.outputLeft, out.result == uzOk) << what << ": " << ResultName(out.result);
  if (out.result == uzOk) {
    EXPECT_TRUE(out.output == data) << what;
  }
}

TEST_F(InflateTest, EveryTruncationOfAnArchiveEndsCleanly) {
  SampleEntry sample = MakeSampleEntry();
  folder_.Write("whole.zip", sample.zip);
  ASSERT_EQ(ExtractEntryAt(folder_, folder_.Engine("whole.zip"), 0).result, uzOk);
  for (size_t n = 0; n < sample.zip.size(); ++n)
    ExpectCleanOutcome(folder_, Slice(sample.zip, 0, n), sample.data, std::to_string(n) + " bytes");
}

TEST_F(InflateTest, RandomBitFlipsEndCleanly) {
  SampleEntry sample = MakeSampleEntry();
  uint32_t x = 20240611;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes zip = sample.zip;
    int flips = 1 + int(next() % 3);
    for (int f = 0; f < flips; ++f) {
      // Mostly in the compressed data, sometimes in the local header.
      size_t at = next() % 8 == 0 ? next() % 30 : 40 + next() % (sample.dataEnd - 40);
      zip[at] ^= uint8_t(1u << (next() % 8));
    }
    ExpectCleanOutcome(folder_, zip, sample.data, "trial " + std::to_string(trial));
  }
}

// The fixed code's tables are built once for the process, not per block: a
// megabyte of empty fixed blocks builds no table beyond the first two.
TEST_F(InflateTest, FixedBlocksBuildTheirTablesOnce) {
  DeflateBitWriter out;
  for (int i = 0; i < 840000; ++i) out.Header(false, 1).Code(0, 7);  // end of block only
  Bytes stream = out.Header(true, 1).Code(0, 7).Finish();
  ASSERT_GT(stream.size(), size_t(1000000));
  const uint32_t before = DecodeTableBuilds;
  DeflateOutcome result = InflateFromFile(folder_, stream);
  EXPECT_EQ(result.result, uzOk);
  EXPECT_TRUE(result.output.empty());
  EXPECT_GE(ConsumedSize, int32_t(stream.size()));
  EXPECT_LE(DecodeTableBuilds - before, 2u);
  // Another entry's fixed blocks build nothing more, and decode as before.
  const uint32_t again = DecodeTableBuilds;
  Bytes data = TextBytes("fixed block, fixed tables");
  EXPECT_EQ(ExtractDeflated(folder_, FixedLiterals(data), data).output, data);
  EXPECT_EQ(DecodeTableBuilds, again);
}

}  // namespace
