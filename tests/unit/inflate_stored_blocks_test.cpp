// Inflate's stored blocks in hand-made streams: empty, after codes, a LEN
// that NLEN does not complement, across windows, and the reserved block type.
#include <gtest/gtest.h>

#include <vector>

#include "engine/unzip.h"
#include "tests/support/gtest_inflate.h"
#include "tests/support/zip_writer.h"

namespace {

std::vector<StreamCase> StoredBlockCases() {
  StreamCases add;
  const PrefixCode& lit = FixedLit();
  const PrefixCode& dist = FixedDist();
  const Bytes abc = TextBytes("abc");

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
  return add.list;
}

TEST_P(InflateHandMade, GivesItsResultAndOutput) { ExpectStreamCase(folder_, GetParam()); }

INSTANTIATE_TEST_SUITE_P(StoredBlocks, InflateHandMade, ::testing::ValuesIn(StoredBlockCases()),
                         StreamCaseName);

}  // namespace
