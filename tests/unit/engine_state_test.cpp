// Engine state: input refill and its exhaustion rule, bit order, progress and
// abort reports, the output flush with its CRC-32, and CopyStored.
#include "engine/engine_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/bit_input.h"
#include "engine/crc32.h"
#include "engine/decoders.h"
#include "tests/support/decoder_setup.h"
#include "tests/support/engine_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

// Puts the engine in the state UnzipEntry leaves for a decoder: the archive
// open at the data, an output file, a zeroed window, fresh counters.
class EngineStateTest : public ::testing::Test {
 protected:
  void Start(const Bytes& input, int32_t compSize) {
    input_ = input;
    temp_.Write("in.bin", input);
    ASSERT_EQ(InFile.OpenRead(temp_.Engine("in.bin").c_str()), 0u);
    ASSERT_EQ(OutFile.CreateWrite(temp_.Engine("out.bin").c_str()), 0u);
    window_.assign(kSlideSize, 0);
    PrepareDecoderState(window_.data(), compSize, compSize, 0);
    ResetBitInput();
    SlidePos = 0;
    Platform::TestHooks().drainMessages = [this] { ++pumps_; };
    // The clock moves on by clockStep_ at each look: by default every block
    // finds a drain due.
    now_ = 0;
    LastPumpTick = 0;
    Platform::TestHooks().tickCount = [this] { return now_ += clockStep_; };
  }
  void TearDown() override { EndDecoderState(); }
  // The percentages the progress receiver saw; it answers with `answer_`.
  void ReceiveProgress() {
    NotifyWindow = 1;
    NotifyCode = 100;
    Platform::TestHooks().sendProgress = [this](uint16_t window, int16_t code, uint16_t* word) {
      EXPECT_EQ(window, 1);
      EXPECT_EQ(code, 100);
      reports_.push_back(*word);
      if (answer_ != 0) *word = answer_;
    };
  }
  Bytes Output() {
    OutFile.Close();
    return temp_.Read("out.bin");
  }

  ScopedTestHooks hooks_;
  TempFolder temp_;
  Bytes input_;
  std::vector<uint8_t> window_;
  int pumps_ = 0;
  uint32_t now_ = 0;
  uint32_t clockStep_ = kPumpIntervalMs;
  std::vector<uint16_t> reports_;
  uint16_t answer_ = 0;
};

// CompSize 1000 with more data behind: the first refill reads a whole block;
// the next finds 1000 + 2 < 2048 and ends the input without reading.
TEST_F(EngineStateTest, RefillReadsWholeBlocksUntilTheCompressedSizeIsPassed) {
  Start(NoiseBytes(5000, 1), 1000);
  FillInBuf();
  EXPECT_EQ(ConsumedSize, 2048);
  EXPECT_EQ(InLast, 2047);
  EXPECT_EQ(InPos, 0);
  EXPECT_FALSE(InputExhausted);
  EXPECT_EQ(pumps_, 1);
  EXPECT_TRUE(std::equal(InBuf, InBuf + 2048, input_.begin()));

  InPos = 2048;
  FillInBuf();
  EXPECT_TRUE(InputExhausted);
  EXPECT_EQ(ConsumedSize, 2048);
  EXPECT_EQ(InLast, 2047);
  EXPECT_EQ(InPos, 0);
  EXPECT_EQ(pumps_, 1);  // neither pumped nor read
  EXPECT_TRUE(std::equal(InBuf, InBuf + 2048, input_.begin()));
}

// At the end of the file the read gives 0 bytes: the whole stale buffer is
// delivered again and counted as read.
TEST_F(EngineStateTest, ReadAtTheEndOfTheFileDeliversTheStaleBuffer) {
  Start(NoiseBytes(100, 2), 100000);
  FillInBuf();
  EXPECT_EQ(ConsumedSize, 100);
  EXPECT_EQ(InLast, 99);
  FillInBuf();
  EXPECT_TRUE(InputExhausted);
  EXPECT_EQ(ConsumedSize, 100 + 2048);
  EXPECT_EQ(InLast, 2047);
  EXPECT_TRUE(std::equal(InBuf, InBuf + 100, input_.begin()));
}

TEST_F(EngineStateTest, ReadErrorEndsTheInputLikeTheEndOfTheFile) {
  Start(NoiseBytes(4096, 3), 4096);
  Platform::Faults().failReadAfter = 0;
  FillInBuf();
  EXPECT_TRUE(InputExhausted);
  EXPECT_EQ(ConsumedSize, 2048);
  EXPECT_EQ(InLast, 2047);
}

// The data descriptor lies behind the compressed data, possibly across a
// block boundary: reading it must see the real bytes, not the stale buffer.
TEST_F(EngineStateTest, DescriptorReadIsExemptFromTheExhaustionRule) {
  Bytes input = NoiseBytes(3000, 4);
  Start(input, 1000);
  FillInBuf();
  InPos = 2048;
  ReadingDescriptor = true;
  FillInBuf();
  EXPECT_FALSE(InputExhausted);
  EXPECT_EQ(ConsumedSize, 3000);
  EXPECT_EQ(InLast, 3000 - 2048 - 1);
  EXPECT_TRUE(std::equal(InBuf, InBuf + 952, input.begin() + 2048));
}

TEST_F(EngineStateTest, ReadByteDeliversTheFileInOrderAcrossRefills) {
  Start(NoiseBytes(5000, 5), 5000);
  Bytes read;
  for (int i = 0; i < 5000; ++i) {
    uint8_t b = 0;
    ReadByte(b);
    read.push_back(b);
  }
  EXPECT_EQ(read, input_);
  EXPECT_EQ(ConsumedSize, 5000);
  EXPECT_FALSE(InputExhausted);
  EXPECT_EQ(pumps_, 3);  // one per block
}

// Least significant bit first: the first byte's bit 0 is bit 0 of BitBuf, and
// later bytes enter above the bits still held.
TEST_F(EngineStateTest, NeedBitsAppendsBytesAboveTheHeldBits) {
  Start(Bytes{0x34, 0x12, 0x56, 0x01}, 4);
  NeedBits(16);
  EXPECT_EQ(BitBuf, 0x1234u);
  EXPECT_EQ(BitCount, 16);
  EXPECT_EQ(BitBuf & MaskBits[1], 0u);  // 0x34 = ...0100: bit 0 is 0
  DumpBits(3);
  EXPECT_EQ(BitBuf, 0x1234u >> 3);
  NeedBits(13);  // already held: nothing is fetched
  EXPECT_EQ(InPos, 2);
  NeedBits(16);
  EXPECT_EQ(BitCount, 21);
  EXPECT_EQ(BitBuf, (0x1234u >> 3) | (0x56u << 13));
  DumpBits(21);
  NeedBits(1);
  EXPECT_EQ(BitBuf & MaskBits[1], 1u);
  EXPECT_EQ(BitCount, 8);
}

struct ProgressCase {
  int32_t compSize;
  int32_t consumed;
  int16_t lastPercent;
  bool sent;
  uint16_t percent;
};

TEST_F(EngineStateTest, ReportProgressSendsChangedPercentagesOnly) {
  const ProgressCase cases[] = {
      {0, 500, 7, false, 7},  // no size: nothing at all
      {1000, 500, 0, true, 50},
      {1000, 500, 50, false, 50},             // unchanged: not sent again
      {1000, 999, 0, true, 99},               // truncated, not rounded
      {1000, 3048, 0, true, 100},             // a block ahead of the size
      {2000000, 1000000, 0, true, 50},        // the 32-bit product still fits
      {2000000000, 1500000000, 0, true, 75},  // beyond, no overflow
      {kDeferredSize, 2048, 0, false, 0},     // a deferred size stays at 0 %
  };
  Start(Bytes{}, 0);
  ReceiveProgress();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.consumed << " of " << c.compSize);
    reports_.clear();
    CompSize = c.compSize;
    ConsumedSize = c.consumed;
    LastPercent = c.lastPercent;
    ReportProgress();
    EXPECT_EQ(LastPercent, int16_t(c.percent));
    ASSERT_EQ(reports_.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(reports_[0], c.percent);
    }
  }
}

// The answer of every report decides AbortRequested anew.
TEST_F(EngineStateTest, AbortAnswerIsClearedByTheNextReport) {
  Start(Bytes{}, 1000);
  ReceiveProgress();
  answer_ = 0xFFFF;
  ConsumedSize = 100;
  ReportProgress();
  EXPECT_TRUE(AbortRequested);
  ReportProgress();  // unchanged percentage: no report, the flag stands
  EXPECT_TRUE(AbortRequested);
  answer_ = 0;
  ConsumedSize = 200;
  ReportProgress();
  EXPECT_FALSE(AbortRequested);
  answer_ = 0xFFFE;  // only 65535 asks for the abort
  ConsumedSize = 300;
  ReportProgress();
  EXPECT_FALSE(AbortRequested);
  EXPECT_EQ(reports_, (std::vector<uint16_t>{10, 20, 30}));
}

TEST_F(EngineStateTest, WithoutAWindowTheNotifyCodeIsAnAbortKey) {
  Start(Bytes{}, 1000);
  int polls = 0;
  bool down = true;
  Platform::TestHooks().keyIsDown = [&](int16_t key) {
    EXPECT_EQ(key, 27);
    ++polls;
    return down;
  };
  NotifyCode = 27;
  ConsumedSize = 100;
  ReportProgress();
  EXPECT_TRUE(AbortRequested);
  down = false;
  ConsumedSize = 200;
  ReportProgress();
  EXPECT_FALSE(AbortRequested);

  NotifyCode = 0;  // neither window nor key: nothing can ask for an abort
  AbortRequested = false;
  ConsumedSize = 300;
  ReportProgress();
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(LastPercent, 30);
}

TEST_F(EngineStateTest, FlushOutputWritesTheWindowFrontAndAddsItToTheCrc) {
  Start(Bytes{}, 0);
  Bytes data = NoiseBytes(kSlideSize, 6);
  std::copy(data.begin(), data.end(), Slide);
  EXPECT_TRUE(FlushOutput(0));
  EXPECT_EQ(CrcValue, 0xFFFFFFFFu);
  EXPECT_TRUE(FlushOutput(100));
  EXPECT_EQ(~CrcValue, ReferenceCrc32(Bytes(data.begin(), data.begin() + 100)));
  EXPECT_EQ(Output(), Bytes(data.begin(), data.begin() + 100));
}

// A full disk: the flush fails, yet the CRC-32 includes the bytes.
TEST_F(EngineStateTest, FlushOutputOnAFullDiskFailsAndStillUpdatesTheCrc) {
  Start(Bytes{}, 0);
  Bytes data = NoiseBytes(kSlideSize, 7);
  std::copy(data.begin(), data.end(), Slide);
  Platform::Faults().failWriteAfter = 0;
  EXPECT_FALSE(FlushOutput(uint16_t(kSlideSize)));
  EXPECT_EQ(~CrcValue, ReferenceCrc32(data));
  EXPECT_TRUE(Output().empty());
}

TEST_F(EngineStateTest, PumpMessagesRecordsTheTickThenDrains) {
  Start(Bytes{}, 0);
  uint32_t tick = 0xFFFFFF00u;
  Platform::TestHooks().tickCount = [&] { return tick; };
  Platform::TestHooks().drainMessages = [&] {
    EXPECT_EQ(LastPumpTick, 0xFFFFFF00u);
    ++pumps_;
  };
  PumpMessages();
  EXPECT_EQ(pumps_, 1);
}

// The thread's quit request met by a pump aborts the extraction, and no
// progress answer takes the abort back; CopyStored stops after that block.
TEST_F(EngineStateTest, QuitRequestMetByAPumpAbortsForGood) {
  Start(NoiseBytes(200000, 9), 200000);
  ReceiveProgress();
  bool quitPosted = false;
  Platform::TestHooks().quitPosted = [&] { return quitPosted; };
  PumpMessages();
  EXPECT_FALSE(AbortRequested);
  quitPosted = true;
  PumpMessages();
  EXPECT_TRUE(AbortRequested);
  quitPosted = false;  // the pump of a nested loop may have taken it since
  ConsumedSize = 50000;
  ReportProgress();  // answers 0: no abort of the receiver's own
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(AbortRequested);

  QuitReceived = false;
  AbortRequested = false;
  ConsumedSize = 0;
  pumps_ = 0;
  Platform::TestHooks().quitPosted = [&] { return pumps_ == 2; };
  EXPECT_EQ(CopyStored(), uzAborted);
  EXPECT_EQ(Output().size(), 2u * 32768);  // the block before the quit and the one it came after
}

struct DueCase {
  const char* what;
  uint32_t lastDrain;  // LastPumpTick before the first block
  uint32_t step;       // the clock's advance from one block to the next
  const char* drains;  // per block: 'x' drained, '-' not
};

// Before a block the queue is drained only when at least 10 ms have passed
// since the last drain, counted in unsigned ticks across the wrap; the
// progress report still comes at every block.
TEST_F(EngineStateTest, RefillDrainsOnlyWhenTenMillisecondsHavePassedSinceTheLastDrain) {
  const DueCase cases[] = {
      {"a frozen clock", 1000, 0, "--------"},
      {"10 ms per block", 1000, 10, "xxxxxxxx"},
      {"9 ms per block", 1000, 9, "-x-x-x-x"},
      {"3 ms per block", 1000, 3, "---x---x"},
      {"a slow disk, 500 ms per block", 1000, 500, "xxxxxxxx"},
      {"5 ms per block across the wrap", 0xFFFFFFF0u, 5, "-x-x-x-x"},
  };
  constexpr int kBlocks = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(NoiseBytes(kBlocks * kInBufSize, 40), kBlocks * kInBufSize);
    ReceiveProgress();
    LastPumpTick = c.lastDrain;
    now_ = c.lastDrain;
    clockStep_ = c.step;
    uint32_t drainedAt = c.lastDrain;
    Platform::TestHooks().drainMessages = [&] { drainedAt = LastPumpTick; ++pumps_; };
    std::string drains;
    for (int block = 0; block < kBlocks; ++block) {
      int before = pumps_;
      InPos = InLast + 1;
      FillInBuf();
      drains += pumps_ > before ? 'x' : '-';
      EXPECT_EQ(LastPumpTick, drainedAt);  // the tick of the last drain, not of the last block
    }
    EXPECT_EQ(drains, c.drains);
    EXPECT_EQ(reports_.size(), size_t(kBlocks) - 1);  // 0 % is not sent again
    EXPECT_EQ(ConsumedSize, kBlocks * kInBufSize);
    TearDown();
    reports_.clear();
    pumps_ = 0;
  }
}

struct StoredCase {
  const char* what;
  size_t fileSize;
  int32_t compSize;
  int shortReadAfter;  // -1: none
  int failWriteAfter;
  uint16_t abortAnswer;
  int32_t result;
  size_t written;
};

TEST_F(EngineStateTest, CopyStoredCopiesIn32KBlocksAndStopsAtTheFirstFault) {
  const StoredCase cases[] = {
      {"three blocks", 70000, 70000, -1, -1, 0, uzOk, 70000},
      {"empty entry", 10, 0, -1, -1, 0, uzOk, 0},
      {"a size beyond the file", 40000, 50000, -1, -1, 0, uzReadError, 32768},
      {"a short read", 70000, 70000, 1, -1, 0, uzReadError, 32768},
      {"a failed write", 70000, 70000, -1, 1, 0, uzWriteError, 32768},
      {"an abort after the first block", 70000, 70000, -1, -1, 0xFFFF, uzAborted, 32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(NoiseBytes(c.fileSize, 8), c.compSize);
    ReceiveProgress();
    answer_ = c.abortAnswer;
    Platform::Faults().shortReadAfter = c.shortReadAfter;
    Platform::Faults().failWriteAfter = c.failWriteAfter;
    pumps_ = 0;
    EXPECT_EQ(CopyStored(), c.result);
    Bytes out = Output();
    EXPECT_EQ(out, Bytes(input_.begin(), input_.begin() + c.written));
    if (c.result == uzOk) {
      EXPECT_EQ(~CrcValue, ReferenceCrc32(out));
      EXPECT_EQ(ConsumedSize, c.compSize);
      EXPECT_EQ(pumps_, (c.compSize + kSlideSize - 1) / kSlideSize);  // every block due
    }
    TearDown();
    Platform::ResetFaults();
    reports_.clear();
  }
}

// Stored blocks follow the same rule: a frozen clock never drains between
// them, yet each block is still reported and checked for an abort.
TEST_F(EngineStateTest, CopyStoredDrainsOnlyWhenDueAndReportsEveryBlock) {
  for (uint32_t step : {0u, kPumpIntervalMs}) {
    SCOPED_TRACE(step);
    Start(NoiseBytes(70000, 41), 70000);
    ReceiveProgress();
    clockStep_ = step;
    EXPECT_EQ(CopyStored(), uzOk);
    EXPECT_EQ(pumps_, step == 0 ? 0 : 3);
    EXPECT_EQ(reports_, (std::vector<uint16_t>{46, 93, 100}));
    EXPECT_EQ(Output(), input_);
    TearDown();
    reports_.clear();
    pumps_ = 0;
  }
  Start(NoiseBytes(70000, 42), 70000);
  ReceiveProgress();
  clockStep_ = 0;
  answer_ = 0xFFFF;  // the first report asks to stop: no drain needed to see it
  EXPECT_EQ(CopyStored(), uzAborted);
  EXPECT_EQ(pumps_, 0);
  EXPECT_EQ(Output().size(), size_t(kSlideSize));
}

// Gives a variable of the engine another value than the one it has.
template <class T>
void Change(T& v) {
  v = T(v + 1);
}
void Change(bool& v) { v = !v; }
void Change(uint8_t*& v) {
  static uint8_t elsewhere[1];
  v = v == elsewhere ? nullptr : elsewhere;
}
void Change(TInBuffer& v) {
  for (uint8_t& b : v) ++b;
}

// Every variable of one extraction, whatever its kind, goes aside with the
// snapshot and comes back with it; the nested call in between starts from
// the declared initial values, and so does a decoder's set-up.
TEST_F(EngineStateTest, SnapshotTradesEveryVariableOfTheExtractionAndResetStartsAfresh) {
  Start(NoiseBytes(3000, 43), 3000);
  FillInBuf();
  TEntryState initial;
  initial.Exchange();
  const TEngineView fresh = TEngineView::Now();  // files open, everything else initial
  initial.Exchange();
#define CHANGE_VARIABLE(type, name, initial) Change(name);
  ENGINE_ENTRY_STATE(CHANGE_VARIABLE)
#undef CHANGE_VARIABLE
  const TEngineView running = TEngineView::Now();
  ASSERT_FALSE(running.Differences(fresh).empty());

  TEngineSnapshot aside;
  aside.Exchange();
  TEngineView nested = TEngineView::Now();
  EXPECT_FALSE(nested.InFile);
  EXPECT_FALSE(nested.OutFile);
  nested.InFile = nested.OutFile = true;
  EXPECT_EQ(nested.Differences(fresh), "");
  aside.Exchange();
  EXPECT_EQ(TEngineView::Now().Differences(running), "");

  ResetEntryState();
  EXPECT_EQ(TEngineView::Now().Differences(fresh), "");
}

}  // namespace
