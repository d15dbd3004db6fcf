// UnzipEntry: every result code, the output it leaves (or removes), data
// descriptors, folders, DOS times, progress and abort, and the busy guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/open_handles.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

constexpr uint16_t kDate1980 = 0x21;  // 1980-01-01

// The regular files anywhere below a folder, as relative paths with "/".
std::vector<std::string> FilesBelow(const std::string& native) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(native))
    if (item.is_regular_file()) files.push_back(fs::relative(item.path(), native).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

// The tables below prepare each case through the fixture, so its parts are public.
class UnzipEntryTest : public ::testing::Test {
 public:
  // A new, empty folder in place of the current one.
  void Fresh() {
    temp_.reset();
    temp_ = std::make_unique<TempFolder>();
  }
  // Writes the archive as "a.zip" and remembers where its entries start.
  void Archive(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options = {}) {
    zip_ = BuildZip(entries, options);
    offsets_ = LocalHeaderOffsets(entries, options);
    Rewrite();
  }
  void Rewrite() { temp_->Write("a.zip", zip_); }
  std::string ArchivePath() const { return temp_->Engine("a.zip"); }
  int32_t Unzip(const std::string& out, int entry = 0, uint16_t attributes = 0, uint16_t window = 0,
                int16_t code = 0) {
    if (!EngineBusy) handlesBefore_ = OpenHandleCount();  // the outermost call
    return UnzipEntry(ArchivePath().c_str(), temp_->Engine(out).c_str(), attributes,
                      offsets_.at(size_t(entry)), window, code);
  }
  // A relative path that makes a full output path of exactly `length`
  // characters, through one folder of 100 characters.
  std::string RelativePathOfLength(size_t length) const {
    std::string folder(100, 'd');
    size_t prefix = temp_->Engine().size() + folder.size() + 1;
    return folder + "\\" + std::string(length - prefix, 'f');
  }
  // What one extraction takes, it gives back, whatever its result.
  void ExpectEngineReleased() {
    EXPECT_FALSE(EngineBusy);
    EXPECT_FALSE(InFile.IsOpen());
    EXPECT_FALSE(OutFile.IsOpen());
    EXPECT_EQ(Slide, nullptr);
    // The system's own count: no handle of the archive or output survives.
    if (handlesBefore_ >= 0) {
      EXPECT_EQ(OpenHandleCount(), handlesBefore_);
    }
  }
  // Progress receiver on window 5, code 9: records each report and answers
  // with what `answer` says for it.
  void ReceiveProgress(std::function<uint16_t(uint16_t percent)> answer = nullptr) {
    Platform::TestHooks().sendProgress = [this, answer](uint16_t window, int16_t code,
                                                        uint16_t* word) {
      EXPECT_EQ(window, 5);
      EXPECT_EQ(code, 9);
      reports_.push_back(*word);
      if (answer) {
        uint16_t a = answer(*word);
        if (a != 0) *word = a;
      }
    };
  }

  ScopedTestHooks hooks_;
  std::unique_ptr<TempFolder> temp_ = std::make_unique<TempFolder>();
  Bytes zip_;
  std::vector<int32_t> offsets_;
  int handlesBefore_ = -1;  // taken when Unzip starts an extraction
  std::vector<uint16_t> reports_;
};

TEST_F(UnzipEntryTest, StoredEntryIsExtractedWithItsAttributes) {
  Bytes data = NoiseBytes(100000, 1);
  ZipEntryPlan e = StoredEntry("x.bin", data);
  e.localExtra = NoiseBytes(37, 2);  // the data starts after name and extra field
  e.centralExtra = NoiseBytes(5, 3);
  Archive({StoredEntry("first.txt", TextBytes("first")), e});
  EXPECT_EQ(Unzip("out.bin", 1, 1), uzOk);  // 1: read-only
  ExpectEngineReleased();
  EXPECT_EQ(temp_->Read("out.bin"), data);
  uint32_t attributes = 0;
  ASSERT_EQ(Platform::GetAttributes(temp_->Engine("out.bin").c_str(), attributes), 0u);
  EXPECT_NE(attributes & 1u, 0u);
  Platform::SetAttributes(temp_->Engine("out.bin").c_str(), 0);
}

TEST_F(UnzipEntryTest, SupportedMethodsAreZeroToSixAndEight) {
  EXPECT_EQ(SupportedMethods(), 0x17Fu);
}

struct FailureCase {
  const char* what;
  std::function<void(UnzipEntryTest&)> prepare;  // damages the archive or arms a fault
  std::string archive;                           // "" for a.zip
  int32_t offsetShift;                           // added to the entry's header offset
  size_t outLength;  // 0: the output is o\x.txt, else a path of this length
  uint16_t attributes;
  int32_t result;
  bool refusedEarly;  // refused before the output (or a folder) is created
};

// Every failure: its code, no output file left, the engine released, and no
// handle kept on the archive (Windows would refuse to delete it).
TEST_F(UnzipEntryTest, EachFailureHasItsCodeAndLeavesNoOutput) {
  const auto none = [](UnzipEntryTest&) {};
  const auto patch = [](size_t at, uint32_t value) {
    return [at, value](UnzipEntryTest& t) {
      Poke32(t.zip_, size_t(t.offsets_[0]) + at, value);
      t.Rewrite();
    };
  };
  const auto cut = [](size_t length) {
    return [length](UnzipEntryTest& t) {
      t.zip_.resize(size_t(t.offsets_[0]) + length);
      t.Rewrite();
    };
  };
  const auto fault = [](int Platform::FaultPlan::*counter, int after) {
    return [counter, after](UnzipEntryTest&) { Platform::Faults().*counter = after; };
  };
  using Plan = Platform::FaultPlan;
  const FailureCase cases[] = {
      {"archive missing", none, "missing.zip", 0, 0, 0, uzReadError, true},
      {"data ends early", cut(30 + 5 + 40000), "", 0, 0, 0, uzReadError, false},
      {"data read fails", fault(&Plan::failReadAfter, 1), "", 0, 0, 0, uzReadError, false},
      {"data read short", fault(&Plan::shortReadAfter, 1), "", 0, 0, 0, uzReadError, false},
      {"header read fails", fault(&Plan::failReadAfter, 0), "", 0, 0, 0, uzArchiveError, true},
      {"header cut short", cut(29), "", 0, 0, 0, uzArchiveError, true},
      {"wrong local signature", patch(0, 0x02014B50), "", 0, 0, 0, uzArchiveError, true},
      {"offset inside the header", none, "", 1, 0, 0, uzArchiveError, true},
      {"negative offset", none, "", -1, 0, 0, uzArchiveError, true},
      {"offset past the end", none, "", 1000000, 0, 0, uzArchiveError, true},
      {"method 9", patch(8, 9), "", 0, 0, 0, uzUnsupported, true},
      {"encrypted stored entry", patch(6, 1), "", 0, 0, 0, uzEncrypted, true},
      {"encrypted deflated entry", patch(6, 0x00080001), "", 0, 0, 0, uzEncrypted, true},
      {"one corrupted byte",
       [](UnzipEntryTest& t) {
         t.zip_[size_t(t.offsets_[0]) + 30 + 5 + 12345] ^= 0x01;
         t.Rewrite();
       },
       "", 0, 0, 0, uzCrcError, false},
      {"output cannot be created", fault(&Plan::failCreateAfter, 0), "", 0, 0, 0, uzWriteError,
       false},
      {"output folder blocked by a file",
       [](UnzipEntryTest& t) { t.temp_->Write("o", TextBytes("a file")); }, "", 0, 0, 0,
       uzWriteError, false},
      {"full disk", fault(&Plan::failWriteAfter, 1), "", 0, 0, 0, uzWriteError, false},
      {"output path of 260 characters", none, "", 0, 260, 0, uzWriteError, true},
      {"folder path of 259 characters and a separator to add", none, "", 0, 259, 16, uzWriteError,
       true},
  };
  const Bytes data = NoiseBytes(100000, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Platform::ResetFaults();
    Archive({StoredEntry("x.bin", data)});
    c.prepare(*this);
    std::vector<std::string> before = FilesBelow(temp_->Native());
    int beforeEntries = temp_->CountEntries();
    std::string archive = c.archive.empty() ? ArchivePath() : temp_->Engine(c.archive);
    std::string out = c.outLength == 0 ? temp_->Engine("o\\x.txt")
                                       : temp_->Engine(RelativePathOfLength(c.outLength));
    EXPECT_EQ(
        UnzipEntry(archive.c_str(), out.c_str(), c.attributes, offsets_[0] + c.offsetShift, 0, 0),
        c.result);
    ExpectEngineReleased();
    EXPECT_EQ(FilesBelow(temp_->Native()), before);
    if (c.refusedEarly) {
      EXPECT_EQ(temp_->CountEntries(), beforeEntries);
    }
    EXPECT_EQ(Platform::RemoveFile(ArchivePath().c_str()), 0u);
  }
}

// Methods outside SupportedMethods are refused before any output exists,
// whatever the flags say (the encryption test comes second).
TEST_F(UnzipEntryTest, UnsupportedMethodsAreRefusedBeforeAnyOutput) {
  const uint16_t methods[] = {7, 9, 10, 12, 14, 19, 31, 32, 33, 95, 98, 99, 255, 65535};
  for (uint16_t method : methods) {
    for (uint16_t flags : {0, 1, 8, 9}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " flags " << flags);
      ASSERT_TRUE(method >= 32 || (SupportedMethods() & (1u << method)) == 0);
      ZipEntryPlan e = StoredEntry("x.bin", NoiseBytes(3000, method));
      e.method = method;
      e.compressed = e.data;
      e.flags = flags;
      Fresh();
      Archive({e});
      EXPECT_EQ(Unzip("o\\x.bin"), uzUnsupported);
      ExpectEngineReleased();
      EXPECT_EQ(temp_->CountEntries(), 1);
    }
  }
}

// Data that no decoder can make sense of: whichever decoder runs (or none yet,
// while a method still answers uzUnsupported), the result is a failure and
// its output is removed.
TEST_F(UnzipEntryTest, GarbageForEachAnnouncedMethodLeavesNoOutput) {
  for (uint16_t method = 1; method < 32; ++method) {
    if ((SupportedMethods() & (1u << method)) == 0) continue;
    for (bool deferred : {false, true}) {
      SCOPED_TRACE(testing::Message() << "method " << method << (deferred ? " deferred" : ""));
      ZipEntryPlan e = StoredEntry("x.bin", NoiseBytes(5000, 10));
      e.method = method;
      e.compressed = NoiseBytes(3000, 11);
      if (deferred) {
        e.descriptor = Descriptor::WithSignature;
        e.sizesInLocalHeader = false;
      }
      Fresh();
      Archive({e});
      int32_t result = Unzip("o\\x.bin");
      EXPECT_NE(result, uzOk);
      EXPECT_NE(result, uzBusy);
      ExpectEngineReleased();
      EXPECT_FALSE(temp_->Exists("o/x.bin"));
      // Shrunk data has no end without its size: it is refused outright.
      if (method == 1 && deferred) {
        EXPECT_EQ(result, uzUnsupported);
      }
    }
  }
}

struct DescriptorCase {
  const char* what;
  Descriptor descriptor;
  bool sizesInLocalHeader;
  size_t size;
  int32_t result;
};

// Stored entries with flag bit 3: the CRC-32 is read from the bytes right
// after the data, wherever they fall relative to the 2048-byte input blocks
// and the 32768-byte stored blocks; a local size of 0 copies nothing.
TEST_F(UnzipEntryTest, StoredEntriesTakeTheirCrcFromTheDataDescriptor) {
  const DescriptorCase cases[] = {
      {"signature, ends before a block", Descriptor::WithSignature, true, 2030, uzOk},
      {"signature, straddles a block", Descriptor::WithSignature, true, 2040, uzOk},
      {"signature, CRC straddles a block", Descriptor::WithSignature, true, 2044, uzOk},
      {"signature, at a block", Descriptor::WithSignature, true, 2048, uzOk},
      {"signature, after a stored block", Descriptor::WithSignature, true, 32768, uzOk},
      {"signature, straddles a later block", Descriptor::WithSignature, true, 32768 + 4090, uzOk},
      {"no signature: its CRC is skipped", Descriptor::WithoutSignature, true, 2040, uzCrcError},
      {"local size 0, empty data", Descriptor::WithSignature, false, 0, uzOk},
      {"local size 0, data behind it", Descriptor::WithSignature, false, 100, uzCrcError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEntryPlan e = StoredEntry("x.bin", NoiseBytes(c.size, 12));
    e.descriptor = c.descriptor;
    e.sizesInLocalHeader = c.sizesInLocalHeader;
    Fresh();
    Archive({e});
    // Only the descriptor holds the right CRC-32.
    Poke32(zip_, size_t(offsets_[0]) + 14, 0xDEADBEEF);
    Rewrite();
    EXPECT_EQ(Unzip("x.bin"), c.result);
    ExpectEngineReleased();
    EXPECT_EQ(temp_->Exists("x.bin"), c.result == uzOk);
    if (c.result == uzOk) {
      EXPECT_EQ(temp_->Read("x.bin"), e.data);
    }
  }
}

// A deflate stream of one stored block (BFINAL 1, BTYPE 00, LEN, NLEN, bytes).
Bytes DeflateStoredBlock(const Bytes& data) {
  Bytes stream = {0x01, uint8_t(data.size()), uint8_t(data.size() >> 8), uint8_t(~data.size()),
                  uint8_t(~data.size() >> 8)};
  stream.insert(stream.end(), data.begin(), data.end());
  return stream;
}

// A deflated entry whose descriptor lies across the end of a 2048-byte input
// block: the refill after the compressed size must still read the real
// bytes. Until Inflate lands, method 8 answers uzUnsupported.
TEST_F(UnzipEntryTest, DeflatedEntryReadsADescriptorAcrossABlockEnd) {
  for (size_t compressed : {2030, 2040, 2043, 2044, 2046, 2047, 2048, 4090}) {
    for (bool sizesInLocalHeader : {true, false}) {
      SCOPED_TRACE(testing::Message() << compressed << (sizesInLocalHeader ? "" : " streamed"));
      ZipEntryPlan e = StoredEntry("x.bin", NoiseBytes(compressed - 5, 20));
      e.method = 8;
      e.compressed = DeflateStoredBlock(e.data);
      e.descriptor = Descriptor::WithSignature;
      e.sizesInLocalHeader = sizesInLocalHeader;
      Fresh();
      Archive({e});
      Poke32(zip_, size_t(offsets_[0]) + 14, 0xDEADBEEF);  // only the descriptor is right
      Rewrite();
      int32_t result = Unzip("x.bin");
      ExpectEngineReleased();
      if (result == uzUnsupported) continue;
      EXPECT_EQ(result, uzOk);
      EXPECT_EQ(temp_->Read("x.bin"), e.data);
    }
  }
}

TEST_F(UnzipEntryTest, DescriptorAtTheVeryEndOfTheFileIsRead) {
  ZipEntryPlan e = StoredEntry("x.bin", NoiseBytes(3000, 13));
  e.descriptor = Descriptor::WithSignature;
  Archive({e});
  zip_.resize(size_t(offsets_[0]) + 30 + 5 + 3000 + 16);  // no directory behind it
  Rewrite();
  EXPECT_EQ(Unzip("x.bin"), uzOk);
  ExpectEngineReleased();
}

// The folder walk: C:\a\b\c.txt with C:\a missing creates C:\a, then
// C:\a\b, and leaves the current folder in C:\a\b.
TEST_F(UnzipEntryTest, MissingFoldersOfTheOutputPathAreCreated) {
  Archive({StoredEntry("c.txt", TextBytes("deep"))});
  EXPECT_EQ(Unzip("a\\b\\c.txt"), uzOk);
  EXPECT_EQ(temp_->Read("a/b/c.txt"), TextBytes("deep"));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), temp_->Native("a/b")));
  EXPECT_EQ(Unzip("a\\b\\d.txt"), uzOk);  // existing folders are simply entered
  EXPECT_EQ(temp_->Read("a/b/d.txt"), TextBytes("deep"));
}

struct FolderCase {
  const char* out;
  uint16_t attributes;
  const char* folder;
};

// A folder names no data: its entry's (here wrong) CRC-32 is never checked.
TEST_F(UnzipEntryTest, FolderOutputsCreateTheChainAndReadNoData) {
  const FolderCase cases[] = {
      {"p\\q\\", 0, "p/q"},
      {"r\\s", 16, "r/s"},
      {"t\\", 16, "t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Fresh();
    ZipEntryPlan e = StoredEntry("x.bin", NoiseBytes(100, 14));
    e.overrideCrc = true;
    e.crc = 1;
    Archive({e});
    EXPECT_EQ(Unzip(c.out, 0, c.attributes), uzOk);
    ExpectEngineReleased();
    EXPECT_TRUE(temp_->IsFolder(c.folder));
    EXPECT_TRUE(FilesBelow(temp_->Native()) == std::vector<std::string>{"a.zip"});
  }
}

struct DosTimeCase {
  uint16_t date, time;
  bool valid;
  int year, month, day, hour, minute, second;
};

TEST_F(UnzipEntryTest, DosDateAndTimeBecomeTheLocalWriteTime) {
  const DosTimeCase cases[] = {
      {kDate1980, 0, true, 1980, 1, 1, 0, 0, 0},
      {(20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29, true, 2000, 2, 29, 23, 59, 58},
      {(37 << 9) | (7 << 5) | 4, (12 << 11) | (34 << 5) | 28, true, 2017, 7, 4, 12, 34, 56},
      {0, 0, false, 0, 0, 0, 0, 0, 0},                         // month 0, day 0
      {kDate1980, 30, false, 0, 0, 0, 0, 0, 0},                // second 60
      {kDate1980, (24 << 11), false, 0, 0, 0, 0, 0, 0},        // hour 24
      {(1 << 9) | (2 << 5) | 29, 0, false, 0, 0, 0, 0, 0, 0},  // 1981-02-29
      {(0 << 9) | (13 << 5) | 1, 0, false, 0, 0, 0, 0, 0, 0},  // month 13
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.date << " " << c.time);
    ZipEntryPlan e = StoredEntry("x.bin", TextBytes("dated"));
    e.dosDate = c.date;
    e.dosTime = c.time;
    Fresh();
    Archive({e});
    ASSERT_EQ(Unzip("x.bin"), uzOk);
    std::tm local = {};
    ASSERT_TRUE(temp_->LocalWriteTime("x.bin", local));
    if (!c.valid) {
      EXPECT_GT(local.tm_year + 1900, 2000);  // the time of its creation
      continue;
    }
    ExpectLocalTime(local, c.year, c.month, c.day, c.hour, c.minute, c.second);
  }
}

// 0 % before the data, the percentage of each 32 KB block, 100 % at the end.
TEST_F(UnzipEntryTest, ReceiverSeesZeroThenIncreasingPercentagesThenHundred) {
  Archive({StoredEntry("x.bin", NoiseBytes(100000, 15))});
  ReceiveProgress();
  EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzOk);
  EXPECT_EQ(reports_, (std::vector<uint16_t>{0, 32, 65, 98, 100, 100}));
}

struct AbortCase {
  const char* what;
  size_t size;
  int abortAtReport;  // index of the report answered with 65535
};

// An answer of 65535 stops the entry; at the final report the finished file
// is deleted again.
TEST_F(UnzipEntryTest, AbortAnswerEndsTheEntryAndRemovesItsFile) {
  const AbortCase cases[] = {
      {"during the data", 100000, 1},
      {"at the final report", 100000, 5},
      {"at the final report of an empty entry", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    reports_.clear();
    Archive({StoredEntry("x.bin", NoiseBytes(c.size, 16))});
    ReceiveProgress(
        [this, &c](uint16_t) { return int(reports_.size()) - 1 == c.abortAtReport ? 0xFFFF : 0; });
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzAborted);
    ExpectEngineReleased();
    EXPECT_FALSE(temp_->Exists("x.bin"));
    EXPECT_EQ(int(reports_.size()), c.abortAtReport + 1);
  }
}

TEST_F(UnzipEntryTest, AbortKeyIsPolledWithoutAWindow) {
  Archive({StoredEntry("x.bin", NoiseBytes(100000, 17))});
  Platform::TestHooks().keyIsDown = [](int16_t key) { return key == 27; };
  EXPECT_EQ(Unzip("x.bin", 0, 0, 0, 27), uzAborted);
  EXPECT_FALSE(temp_->Exists("x.bin"));
  EXPECT_EQ(Unzip("x.bin", 0, 0, 0, 13), uzOk);
}

struct DrainCase {
  const char* what;
  ZipEntryPlan entry;
  int32_t blockSize;  // the decoder's input block
};

// Messages are drained at the start of each entry, and before a block only
// when 10 ms have passed since the last drain: a frozen clock drains once per
// entry, a clock that moves 10 ms per look drains before every block. The
// output and the progress reports are the same either way.
TEST_F(UnzipEntryTest, DrainsAtEachEntryStartAndBeforeABlockOnlyWhenDue) {
  Bytes data = NoiseBytes(100000, 20);
  ZipEntryPlan deflated = StoredEntry("x.bin", data);
  deflated.method = 8;
  deflated.compressed = DeflateBitWriter()
                            .Stored(false, Bytes(data.begin(), data.begin() + 60000))
                            .Stored(true, Bytes(data.begin() + 60000, data.end()))
                            .Finish();
  const DrainCase cases[] = {
      {"stored, 32 KB blocks", StoredEntry("x.bin", data), kSlideSize},
      {"deflated, 2 KB blocks", deflated, kInBufSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> reportsByStep[2];
    for (uint32_t step : {0u, kPumpIntervalMs}) {
      SCOPED_TRACE(step);
      Fresh();
      Archive({c.entry, StoredEntry("y.bin", TextBytes("second"))});
      uint32_t now = 5000;
      int drains = 0;
      Platform::TestHooks().tickCount = [&] { return now += step; };
      Platform::TestHooks().drainMessages = [&] { ++drains; };
      reports_.clear();
      ReceiveProgress();
      ASSERT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzOk);
      int32_t blocks = (ConsumedSize + c.blockSize - 1) / c.blockSize;
      EXPECT_GT(blocks, 3);
      EXPECT_EQ(drains, step == 0 ? 1 : 1 + blocks);
      EXPECT_EQ(temp_->Read("x.bin"), data);
      reportsByStep[step == 0 ? 0 : 1] = reports_;
      drains = 0;
      ASSERT_EQ(Unzip("y.bin", 1), uzOk);
      EXPECT_EQ(drains, step == 0 ? 1 : 2);  // the next entry's start drains again
    }
    EXPECT_EQ(reportsByStep[0], reportsByStep[1]);
  }
}

// The state a running extraction must find again after a nested call.
struct EngineView {
  bool busy, abort, inOpen, outOpen;
  uint8_t* slide;
  int32_t compSize, consumed;
  uint32_t crc;
  int16_t inPos;
  int32_t inLast;
  uint16_t window;
  static EngineView Now() {
    return {EngineBusy,   AbortRequested, InFile.IsOpen(), OutFile.IsOpen(), Slide,       CompSize,
            ConsumedSize, CrcValue,       InPos,           InLast,           NotifyWindow};
  }
  bool operator==(const EngineView& o) const {
    return busy == o.busy && abort == o.abort && inOpen == o.inOpen && outOpen == o.outOpen &&
           slide == o.slide && compSize == o.compSize && consumed == o.consumed && crc == o.crc &&
           inPos == o.inPos && inLast == o.inLast && window == o.window;
  }
};

// A message handler that runs during an extraction and calls UnzipEntry
// again, once, at the chosen pump (1: the set-up, 2: after the first block).
// The clock `now` moves only while messages are handled, 10 ms per drain, so
// that every block finds a drain due and the call sees the tick it is given.
class NestedCall {
 public:
  NestedCall(UnzipEntryTest& test, int atPump, std::function<int32_t()> call, uint32_t& now)
      : atPump_(atPump), call_(std::move(call)) {
    Platform::TestHooks().tickCount = [&now] { return now; };
    Platform::TestHooks().drainMessages = [this, &now] {
      if (++pumps_ == atPump_ && !ran_) {
        ran_ = true;
        before_ = EngineView::Now();
        result_ = call_();
        after_ = EngineView::Now();
      }
      now += kPumpIntervalMs;
    };
  }
  bool ran_ = false;
  int32_t result_ = 99;
  EngineView before_{}, after_{};

 private:
  int pumps_ = 0;
  int atPump_;
  std::function<int32_t()> call_;
};

TEST_F(UnzipEntryTest, NestedCallWhilePumpingIsBusyAndTouchesNothing) {
  Bytes data = NoiseBytes(100000, 18);
  Archive({StoredEntry("x.bin", data), StoredEntry("y.bin", TextBytes("nested"))});
  for (int atPump : {1, 2, 4}) {
    SCOPED_TRACE(atPump);
    uint32_t now = 1000;
    NestedCall nested(*this, atPump, [this] { return Unzip("y.bin", 1); }, now);
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzOk);
    ASSERT_TRUE(nested.ran_);
    EXPECT_EQ(nested.result_, uzBusy);
    EXPECT_TRUE(nested.before_ == nested.after_);
    EXPECT_FALSE(temp_->Exists("y.bin"));
    EXPECT_EQ(temp_->Read("x.bin"), data);
    ExpectEngineReleased();
  }
}

struct StaleCase {
  const char* what;
  uint32_t pumpTick;  // the clock at the running extraction's pump
  uint32_t elapsed;   // what has passed when the nested call comes
  int32_t nestedResult;
};

// Busy is stale only after more than 30000 ms without a pump, counted in
// unsigned 32-bit ticks so that the counter's wrap changes nothing. A nested
// call on a stale flag runs on its own state and hands the interrupted
// extraction back intact.
TEST_F(UnzipEntryTest, StaleBusyFlagLetsANestedCallRunAndTheOuterOneFinish) {
  const StaleCase cases[] = {
      {"30000 ms", 5000, 30000, uzBusy},
      {"30001 ms", 5000, 30001, uzOk},
      {"30000 ms across the wrap", 0xFFFFF000u, 30000, uzBusy},
      {"30001 ms across the wrap", 0xFFFFF000u, 30001, uzOk},
      {"a day", 0x80000000u, 86400000, uzOk},
      {"never pumped (tick 0)", 0, 40000, uzBusy},
  };
  Bytes data = NoiseBytes(100000, 19);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Archive({StoredEntry("x.bin", data), StoredEntry("y.bin", TextBytes("nested"))});
    uint32_t now = c.pumpTick - kPumpIntervalMs;  // the set-up's drain, then the block's at pumpTick
    NestedCall nested(*this, 2, [&] {
      now += c.elapsed;
      return Unzip("y.bin", 1);
    }, now);
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzOk);
    ASSERT_TRUE(nested.ran_);
    EXPECT_EQ(nested.result_, c.nestedResult);
    EXPECT_TRUE(nested.before_ == nested.after_);
    EXPECT_EQ(temp_->Exists("y.bin"), c.nestedResult == uzOk);
    EXPECT_EQ(temp_->Read("x.bin"), data);
    ExpectEngineReleased();
  }
}

// A flag left set by an extraction that ended abnormally (no pump since)
// keeps refusing until 30 s after its last pump.
TEST_F(UnzipEntryTest, LeftoverBusyFlagRefusesUntilItIsStale) {
  Archive({StoredEntry("x.bin", TextBytes("x"))});
  uint32_t now = 1000;
  Platform::TestHooks().tickCount = [&now] { return now; };
  EngineBusy = true;
  LastPumpTick = 1000;
  now = 31000;
  EXPECT_EQ(Unzip("x.bin"), uzBusy);
  EXPECT_TRUE(EngineBusy);
  EXPECT_FALSE(temp_->Exists("x.bin"));
  now = 31001;
  EXPECT_EQ(Unzip("x.bin"), uzOk);
  EXPECT_FALSE(EngineBusy);
}

}  // namespace
