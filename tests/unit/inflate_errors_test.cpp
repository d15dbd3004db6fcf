// Inflate's failures and how entries end: reserved symbols, flushes and
// failed writes, data cut inside a block, aborts from the progress receiver,
// streaming entries' descriptors, and damaged input (every truncation of an
// archive, random bit flips), which always ends cleanly.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/unzip.h"
#include "tests/support/gtest_inflate.h"
#include "tests/support/zip_writer.h"

namespace {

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

}  // namespace
