// Inflate's stored blocks against the plain rules (every byte through the bit
// accumulator, both flags tested before each byte): the same result, output,
// refills, reports, drains, window and engine state, over many block lengths
// and input-block alignments, cut, failing and aborted at many points.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/bit_input.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_comparison.h"
#include "tests/support/decoder_setup.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/engine_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

namespace {

constexpr int32_t kNotStoredBlock = -100;  // the streams here hold stored blocks only

// The plain rules for a stream of stored blocks, on the engine's own
// primitives: the model that the run copy must match in everything it shows.
int32_t PlainStoredInflate() {
  ResetBitInput();
  SlidePos = 0;
  for (;;) {
    NeedBits(1);
    const bool last = (BitBuf & 1) != 0;
    DumpBits(1);
    NeedBits(2);
    const uint32_t type = BitBuf & 3;
    DumpBits(2);
    if (type != 0) return kNotStoredBlock;
    DumpBits(BitCount & 7);
    NeedBits(16);
    uint32_t length = BitBuf & 0xFFFF;
    DumpBits(16);
    NeedBits(16);
    if (length != (~BitBuf & 0xFFFF)) return uzArchiveError;
    DumpBits(16);
    while (length > 0 && !AbortRequested && !InputExhausted) {
      --length;
      NeedBits(8);
      Slide[SlidePos++] = uint8_t(BitBuf);
      if (SlidePos == kSlideSize) {
        if (!FlushOutput(kSlideSize)) return uzWriteError;
        SlidePos = 0;
      }
      DumpBits(8);
    }
    if (AbortRequested) return uzAborted;
    if (InputExhausted) return uzReadError;
    if (last) return FlushOutput(SlidePos) ? uzOk : uzWriteError;
  }
}

// Stored blocks of lengths around the input block (2048) and the window
// (32768), and of random lengths, so that block starts fall at every kind of
// place in the input blocks and windows.
std::vector<Bytes> StoredStreams(std::vector<Bytes>& contents) {
  const std::vector<size_t> edges = {0,    1,    2,     3,     2043,  2044,  2045,  2046, 2047,
                                     2048, 2049, 4093,  4096,  30000, 32767, 32768, 32769,
                                     65535};
  std::mt19937 random(13);
  std::vector<Bytes> streams;
  for (int s = 0; s < 32; ++s) {
    const size_t blocks = 1 + random() % 4;
    DeflateBitWriter w;
    Bytes content;
    for (size_t b = 0; b < blocks; ++b) {
      const size_t length =
          random() % 2 == 0 ? edges[random() % edges.size()] : size_t(random() % 9000);
      const Bytes data = NoiseBytes(length, uint32_t(1000 * s + b));
      w.Stored(b + 1 == blocks, data);
      content.insert(content.end(), data.begin(), data.end());
    }
    streams.push_back(w.Finish());
    contents.push_back(content);
  }
  return streams;
}

class InflateStoredTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Platform::TestHooks() = Platform::Hooks();
    Platform::ResetFaults();
  }
  TempFolder folder_;
};

TEST_F(InflateStoredTest, RunCopyShowsWhatThePlainRulesShow) {
  std::vector<Bytes> contents;
  const std::vector<Bytes> streams = StoredStreams(contents);
  std::mt19937 random(31);
  std::vector<bool> resultsSeen(8, false);
  std::vector<uint8_t> window;
  for (size_t s = 0; s < streams.size(); ++s) {
    for (const Condition& c : ConditionsFor(streams[s].size(), random)) {
      const RunResult plain = RunDecoder(folder_, streams[s], c, PlainStoredInflate, window);
      const RunResult runs = RunDecoder(folder_, streams[s], c, Inflate, window);
      const std::string where = "stream " + std::to_string(s) + " (" +
                                std::to_string(streams[s].size()) + " bytes), " + c.Describe();
      ASSERT_NE(plain.result, kNotStoredBlock) << where;
      EXPECT_EQ(runs.result, plain.result) << where;
      EXPECT_EQ(runs.output, plain.output) << where;
      EXPECT_EQ(runs.events, plain.events) << where;
      EXPECT_EQ(runs.window, plain.window) << where;
      // A failed write ends the entry: nothing reads the accumulator after
      // it, and the run copy has taken the byte that filled the window
      // whole, where the plain rules still hold its 8 bits.
      TEngineView expected = plain.state;
      if (plain.result == uzWriteError) {
        expected.BitBuf = runs.state.BitBuf;
        expected.BitCount = runs.state.BitCount;
      }
      EXPECT_EQ(runs.state.Differences(expected), "") << where;
      if (plain.result >= 0 && plain.result < int32_t(resultsSeen.size()))
        resultsSeen[size_t(plain.result)] = true;
      if (c.Nothing()) {
        // The model itself: an intact stream decodes to its content.
        EXPECT_EQ(plain.result, uzOk) << where;
        EXPECT_EQ(plain.output, contents[s]) << where;
      }
      if (::testing::Test::HasFailure()) return;  // one case's report is enough
    }
  }
  // The conditions reach every way a stored block can end.
  for (int32_t code : {uzOk, uzReadError, uzWriteError, uzAborted})
    EXPECT_TRUE(resultsSeen[size_t(code)]) << ResultName(code);
}

}  // namespace
