// Inflate's fixed blocks in hand-made streams: the end of block alone, the
// longest match, matches before the first byte, and matches at the window's
// edges (source or destination across its end, distance 32768, far matches
// after short ones).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/unzip.h"
#include "tests/support/gtest_inflate.h"
#include "tests/support/zip_writer.h"

namespace {

std::vector<StreamCase> FixedBlockCases() {
  StreamCases add;
  const PrefixCode& lit = FixedLit();
  const PrefixCode& dist = FixedDist();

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
  return add.list;
}

TEST_P(InflateHandMade, GivesItsResultAndOutput) { ExpectStreamCase(folder_, GetParam()); }

INSTANTIATE_TEST_SUITE_P(FixedBlocks, InflateHandMade, ::testing::ValuesIn(FixedBlockCases()),
                         StreamCaseName);

}  // namespace
