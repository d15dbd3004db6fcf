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

// What may go wrong in one run; -1 (or no cut) for nothing.
struct Condition {
  int32_t declaredSize = -1;  // CompSize; -1: the stream's length
  size_t fileSize = SIZE_MAX; // the archive file ends here (reads then return 0)
  int abortAtReport = -1;     // the receiver answers 65535 to this report (0 the first)
  int failWriteAfter = -1;
  int shortReadAfter = -1;
  int failReadAfter = -1;

  std::string Describe() const {
    return "declared " + std::to_string(declaredSize) + ", file " +
           (fileSize == SIZE_MAX ? std::string("whole") : std::to_string(fileSize)) +
           ", abort at report " + std::to_string(abortAtReport) + ", write fails after " +
           std::to_string(failWriteAfter) + ", short read after " +
           std::to_string(shortReadAfter) + ", read fails after " + std::to_string(failReadAfter);
  }
};

struct RunResult {
  int32_t result = 0;
  Bytes output;                     // what the output file holds
  std::vector<std::string> events;  // drains and reports, with the input read so far
  Bytes window;
  TEngineView state;
};

// Runs `decoder` on `stream` (then bytes unlike the stream's, as an archive
// has more there) under `c`, with a clock that makes every third refill or
// so due for a drain. Both runs of a comparison share `window` (cleared
// here), so that the engine states they leave name the same Slide.
RunResult RunDecoder(const TempFolder& folder, const Bytes& stream, const Condition& c,
                     int32_t (*decoder)(), std::vector<uint8_t>& window) {
  Bytes file = stream;
  file.resize(stream.size() + 64, 0xA5);
  if (c.fileSize < file.size()) file.resize(c.fileSize);
  RunResult run;
  run.result = uzReadError;
  if (!folder.Write("stream.bin", file)) return run;
  window.assign(kSlideSize, 0);
  if (InFile.OpenRead(folder.Engine("stream.bin").c_str()) != 0) return run;
  if (OutFile.CreateWrite(folder.Engine("out.bin").c_str()) != 0) return run;
  PrepareDecoderState(window.data(),
                      c.declaredSize >= 0 ? c.declaredSize : int32_t(stream.size()), 0, 0);
  NotifyWindow = 1;
  LastPumpTick = 0;

  uint32_t clock = 0;
  int reports = 0;
  Platform::Hooks& hooks = Platform::TestHooks();
  hooks.tickCount = [&clock] { return clock += 4; };
  hooks.drainMessages = [&run] {
    run.events.push_back("drain at " + std::to_string(ConsumedSize));
  };
  hooks.sendProgress = [&](uint16_t, int16_t, uint16_t* word) {
    run.events.push_back("report " + std::to_string(*word) + " at " +
                         std::to_string(ConsumedSize));
    if (reports++ == c.abortAtReport) *word = 0xFFFF;
  };
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = c.failWriteAfter;
  Platform::Faults().shortReadAfter = c.shortReadAfter;
  Platform::Faults().failReadAfter = c.failReadAfter;

  run.result = decoder();

  Platform::ResetFaults();
  hooks = Platform::Hooks();
  run.state = TEngineView::Now();
  run.window.assign(window.begin(), window.end());
  EndDecoderState();
  run.output = folder.Read("out.bin");
  return run;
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

// Cuts and failures at the edges of the input blocks and at random places,
// aborts at every kind of report, and an abort met with the end of the input.
std::vector<Condition> ConditionsFor(size_t streamSize, std::mt19937& random) {
  std::vector<Condition> conditions(1);  // nothing goes wrong
  const int32_t size = int32_t(streamSize);
  // A refill after n blocks finds the input used up when the declared size
  // is n * 2048 - 3 or less; a file that ends at or just past a block edge
  // ends a read there, or the next.
  for (int32_t edge = 0; edge <= size + kInBufSize; edge += kInBufSize) {
    for (int32_t delta : {-3, -2}) {
      if (edge + delta < 0) continue;
      Condition declared;
      declared.declaredSize = edge + delta;
      conditions.push_back(declared);
    }
    for (int32_t delta : {0, 1}) {
      Condition ended;
      ended.fileSize = size_t(edge + delta);
      conditions.push_back(ended);
    }
  }
  for (int k = 0; k < 12; ++k) {
    Condition c;
    switch (k % 6) {
      case 0: c.declaredSize = int32_t(random() % (streamSize + 1)); break;
      case 1: c.fileSize = random() % (streamSize + 1); break;
      case 2: c.abortAtReport = int(random() % 60); break;
      case 3: c.failWriteAfter = int(random() % 3); break;
      case 4: c.shortReadAfter = int(random() % (streamSize / kInBufSize + 2)); break;
      case 5: c.failReadAfter = int(random() % (streamSize / kInBufSize + 2)); break;
    }
    if (k >= 6) {  // and an abort on top
      c.abortAtReport = int(random() % 60);
      if (random() % 2 == 0) c.shortReadAfter = int(random() % 8);
    }
    conditions.push_back(c);
  }
  return conditions;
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
      if (c.declaredSize < 0 && c.fileSize == SIZE_MAX && c.abortAtReport < 0 &&
          c.failWriteAfter < 0 && c.shortReadAfter < 0 && c.failReadAfter < 0) {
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
