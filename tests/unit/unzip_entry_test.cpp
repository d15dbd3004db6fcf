// UnzipEntry: every result code, the output it leaves (or removes), data
// descriptors, folders, DOS times, progress and abort, and the busy guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/encoded_entry.h"
#include "tests/support/engine_view.h"
#include "tests/support/gtest_expectations.h"
#include "tests/support/implode_encoder.h"
#include "tests/support/open_handles.h"
#include "tests/support/reduce_encoder.h"
#include "tests/support/shrink_encoder.h"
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
      {"data read fails", fault(&Plan::failReadAfter, 2), "", 0, 0, 0, uzReadError, false},
      {"data read short", fault(&Plan::shortReadAfter, 2), "", 0, 0, 0, uzReadError, false},
      {"header read fails", fault(&Plan::failReadAfter, 0), "", 0, 0, 0, uzArchiveError, true},
      {"name read fails", fault(&Plan::failReadAfter, 1), "", 0, 0, 0, uzArchiveError, true},
      {"name read short", fault(&Plan::shortReadAfter, 1), "", 0, 0, 0, uzArchiveError, true},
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
// after the data, with or without the descriptor's signature, wherever they
// fall relative to the 2048-byte input blocks and the 32768-byte stored
// blocks; a local size of 0 copies nothing.
TEST_F(UnzipEntryTest, StoredEntriesTakeTheirCrcFromTheDataDescriptor) {
  const DescriptorCase cases[] = {
      {"signature, ends before a block", Descriptor::WithSignature, true, 2030, uzOk},
      {"signature, straddles a block", Descriptor::WithSignature, true, 2040, uzOk},
      {"signature, CRC straddles a block", Descriptor::WithSignature, true, 2044, uzOk},
      {"signature, at a block", Descriptor::WithSignature, true, 2048, uzOk},
      {"signature, after a stored block", Descriptor::WithSignature, true, 32768, uzOk},
      {"signature, straddles a later block", Descriptor::WithSignature, true, 32768 + 4090, uzOk},
      {"no signature, straddles a block", Descriptor::WithoutSignature, true, 2040, uzOk},
      {"no signature, CRC straddles a block", Descriptor::WithoutSignature, true, 2046, uzOk},
      {"local size 0, empty data", Descriptor::WithSignature, false, 0, uzOk},
      {"local size 0, empty data, no signature", Descriptor::WithoutSignature, false, 0, uzOk},
      {"local size 0, data behind it", Descriptor::WithSignature, false, 100, uzCrcError},
      {"local size 0, data behind it, no signature", Descriptor::WithoutSignature, false, 100,
       uzCrcError},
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

// A folder entry gets no attributes: read-only and hidden are the caller's
// word for a file, and a folder made read-only would refuse its files.
TEST_F(UnzipEntryTest, FolderEntriesGetNoAttributes) {
  const FolderCase cases[] = {
      {"u\\", 1 | 2, "u"},
      {"v", 16 | 1 | 2, "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Fresh();
    Archive({StoredEntry("x.bin", NoiseBytes(100, 35))});
    EXPECT_EQ(Unzip(c.out, 0, c.attributes), uzOk);
    ASSERT_TRUE(temp_->IsFolder(c.folder));
    namespace fs = std::filesystem;
    EXPECT_NE(fs::status(temp_->Native(c.folder)).permissions() & fs::perms::owner_write,
              fs::perms::none);
    uint32_t attributes = 0;
    ASSERT_EQ(Platform::GetAttributes(temp_->Engine(c.folder).c_str(), attributes), 0u);
    EXPECT_EQ(attributes & 3u, 0u);  // neither read-only nor hidden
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

// The thread's quit request (the window closed) ends the entry as aborted and
// removes its file, also for a method whose decoder never tests for aborts.
TEST_F(UnzipEntryTest, QuitRequestAbortsTheEntryWhateverItsMethod) {
  Bytes data = NoiseBytes(300000, 21);
  ZipEntryPlan reduced = StoredEntry("reduced.bin", data);
  reduced.method = 2;
  reduced.compressed = ReduceEncode(data, 1);
  struct QuitCase {
    const char* what;
    ZipEntryPlan entry;
    int quitAtPump;  // 1: the set-up pump
  };
  const QuitCase cases[] = {
      {"stored, at the set-up", StoredEntry("stored.bin", data), 1},
      {"stored, after the first block", StoredEntry("stored.bin", data), 2},
      {"reduced, in the middle", reduced, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Archive({c.entry});
    int pumps = 0;
    Platform::TestHooks().drainMessages = [&] { ++pumps; };
    // Every block is due for a drain: the clock moves on by the interval at each look.
    Platform::TestHooks().tickCount = [now = 0u]() mutable { return now += kPumpIntervalMs; };
    Platform::TestHooks().quitPosted = [&] { return pumps >= c.quitAtPump; };
    EXPECT_EQ(Unzip(c.entry.name), uzAborted);
    ExpectEngineReleased();
    EXPECT_FALSE(temp_->Exists(c.entry.name));
    // The next extraction starts afresh when no quit request is left.
    Platform::TestHooks().quitPosted = nullptr;
    EXPECT_EQ(Unzip(c.entry.name), uzOk);
  }
}

TEST_F(UnzipEntryTest, AbortKeyIsPolledWithoutAWindow) {
  Archive({StoredEntry("x.bin", NoiseBytes(100000, 17))});
  Platform::TestHooks().keyIsDown = [](int16_t key) { return key == 27; };
  EXPECT_EQ(Unzip("x.bin", 0, 0, 0, 27), uzAborted);
  EXPECT_FALSE(temp_->Exists("x.bin"));
  EXPECT_EQ(Unzip("x.bin", 0, 0, 0, 13), uzOk);
}

// `data` as an entry of one method family, compressed by the tests' own
// encoders: the rules below hold whichever decoder runs.
enum class Coding { Stored, Shrunk, Reduced, Imploded, DeflateStoredBlocks, DeflateFixed };

ZipEntryPlan EntryOf(Coding coding, const Bytes& data) {
  ZipEntryPlan e = StoredEntry("x.bin", data);
  switch (coding) {
    case Coding::Stored:
      break;
    case Coding::Shrunk:
      e.method = 1;
      e.compressed = ShrinkEncode(data);
      break;
    case Coding::Reduced:
      e.method = 3;  // factor 2
      e.compressed = ReduceEncode(data, 2);
      break;
    case Coding::Imploded:
      e.method = 6;
      e.flags = kImplode8k | kImplodeLiteralTree;
      e.compressed = ImplodeEncode(data, e.flags);
      break;
    case Coding::DeflateStoredBlocks: {
      e.method = 8;
      DeflateBitWriter w;
      for (size_t at = 0; at < data.size() || at == 0; at += 40000) {
        size_t n = std::min<size_t>(40000, data.size() - at);
        w.Stored(at + n >= data.size(), Bytes(data.begin() + at, data.begin() + at + n));
      }
      e.compressed = w.Finish();
      break;
    }
    case Coding::DeflateFixed: {
      e.method = 8;
      DeflateBitWriter w;
      w.Header(true, 1);
      PutTokens(w, PrefixCode::FixedLiteralLength(), PrefixCode::FixedDistance(), Literals(data));
      e.compressed = w.Finish();
      break;
    }
  }
  return e;
}

// What a window sees of one extraction, in order: kPump for each message
// pump, else the percentage of a progress report.
constexpr int kPump = -1;

struct ReportCase {
  const char* what;
  Coding coding;
  size_t size;
  std::vector<int> events;
};

// Each entry starts with a pump (before the decoder reads anything), then
// the 0 % report; each 2048-byte input block pumps and reports the share of
// the compressed bytes read before it; the end reports 100 %, whatever the
// last block reported.
TEST_F(UnzipEntryTest, EachEntryPumpsFirstThenReportsZeroTheBlocksAndHundred) {
  const int P = kPump;
  const ReportCase cases[] = {
      {"stored", Coding::Stored, 100, {P, 0, P, 100, 100}},
      {"shrunk", Coding::Shrunk, 300, {P, 0, P, 100}},
      {"reduced", Coding::Reduced, 300, {P, 0, P, 100}},
      {"imploded", Coding::Imploded, 300, {P, 0, P, 100}},
      {"deflated", Coding::DeflateFixed, 300, {P, 0, P, 100}},
      // 10005 compressed bytes: blocks start at 0, 2048, 4096, 6144, 8192.
      {"deflated, five input blocks", Coding::DeflateStoredBlocks, 10000,
       {P, 0, P, P, 20, P, 40, P, 61, P, 81, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    ZipEntryPlan e = EntryOf(c.coding, NoiseBytes(c.size, 30));
    Archive({e});
    std::vector<int> events;
    // A clock that moves on by the drain interval at every look: each block is due.
    Platform::TestHooks().tickCount = [now = 0u]() mutable { return now += kPumpIntervalMs; };
    Platform::TestHooks().drainMessages = [&events] { events.push_back(kPump); };
    Platform::TestHooks().sendProgress = [&events](uint16_t, int16_t, uint16_t* word) {
      events.push_back(*word);
    };
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzOk);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(temp_->Read("x.bin"), e.data);
  }
}

// The answer to the 0 % report is not looked at: 65535 there stops nothing.
TEST_F(UnzipEntryTest, AbortAnswerToTheZeroReportIsIgnored) {
  for (Coding coding : {Coding::Stored, Coding::Shrunk, Coding::Reduced, Coding::Imploded,
                        Coding::DeflateStoredBlocks, Coding::DeflateFixed}) {
    SCOPED_TRACE(int(coding));
    Fresh();
    reports_.clear();
    ZipEntryPlan e = EntryOf(coding, NoiseBytes(50000, 31));
    Archive({e});
    ReceiveProgress([this](uint16_t) { return reports_.size() == 1 ? 0xFFFF : 0; });
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), uzOk);
    EXPECT_EQ(temp_->Read("x.bin"), e.data);
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.back(), 100);
  }
}

struct AbortRuleCase {
  const char* what;
  Coding coding;
  int32_t result;
};

// One answer of 65535 in the middle of an entry: a decoder that honours the
// abort stops at its next code or byte, before any further refill (whose
// report would clear the flag again); Unreduce does not look at the flag.
TEST_F(UnzipEntryTest, AbortAnsweredOnceMidEntryStopsEachDecoderThere) {
  const AbortRuleCase cases[] = {
      {"stored", Coding::Stored, uzAborted},
      {"shrunk", Coding::Shrunk, uzAborted},
      {"imploded", Coding::Imploded, uzAborted},
      {"deflated, stored blocks", Coding::DeflateStoredBlocks, uzAborted},
      {"deflated, codes", Coding::DeflateFixed, uzAborted},
      {"reduced: the abort is not tested", Coding::Reduced, uzOk},
  };
  constexpr size_t kAbortAt = 2;  // the third report: 0 %, then two blocks
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    reports_.clear();
    ZipEntryPlan e = EntryOf(c.coding, NoiseBytes(100000, 32));
    Archive({e});
    ReceiveProgress([this](uint16_t) { return reports_.size() == kAbortAt + 1 ? 0xFFFF : 0; });
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), c.result);
    ExpectEngineReleased();
    if (c.result == uzAborted) {
      EXPECT_FALSE(temp_->Exists("x.bin"));
      EXPECT_EQ(reports_.size(), kAbortAt + 1);  // nothing read after the abort
    } else {
      EXPECT_EQ(temp_->Read("x.bin"), e.data);
      EXPECT_EQ(reports_.back(), 100);
    }
  }
}

// The archive ends inside the entry's data, and the receiver asks to stop
// at the report of the very refill that finds the end: both flags rise
// together, and the abort takes precedence over the read error.
TEST_F(UnzipEntryTest, AbortRaisedWithTheEndOfInputWinsOverTheReadError) {
  const AbortRuleCase cases[] = {
      {"shrunk", Coding::Shrunk, uzAborted},
      {"imploded", Coding::Imploded, uzAborted},
      {"deflated, stored blocks", Coding::DeflateStoredBlocks, uzAborted},
      {"deflated, codes", Coding::DeflateFixed, uzAborted},
  };
  constexpr size_t kDataLeft = 9700;  // four whole blocks and 1508 bytes, then the end
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    reports_.clear();
    ZipEntryPlan e = EntryOf(c.coding, NoiseBytes(100000, 33));
    Archive({e});
    zip_.resize(size_t(offsets_[0]) + 30 + e.name.size() + kDataLeft);
    Rewrite();
    const uint16_t atTheEnd = uint16_t(kDataLeft * 100 / e.compressed.size());
    // The block before reported less, so the last refill reports anew.
    ASSERT_LT(4 * 2048 * 100 / e.compressed.size(), atTheEnd);
    ReceiveProgress([atTheEnd](uint16_t percent) { return percent == atTheEnd ? 0xFFFF : 0; });
    EXPECT_EQ(Unzip("x.bin", 0, 0, 5, 9), c.result) << ResultName(c.result);
    ExpectEngineReleased();
    EXPECT_FALSE(temp_->Exists("x.bin"));
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.back(), atTheEnd);
  }
}

struct DeferredRuleCase {
  const char* what;
  Coding coding;
  bool descriptor;
  bool sizesInLocalHeader;
  int32_t localUncompressed;  // -1: as written
  int32_t compSize, uncompSize;  // what the decoder is given; -1: the real size
};

// With flag bit 3, a method other than 0 and a compressed size of 0 in the
// local header, both sizes become the largest value less 100, whatever the
// header's uncompressed size says; otherwise both come from the header.
TEST_F(UnzipEntryTest, SizesLeftToADescriptorAreBothDeferred) {
  const DeferredRuleCase cases[] = {
      {"deflated, streamed", Coding::DeflateFixed, true, false, -1, kDeferredSize, kDeferredSize},
      {"deflated, streamed with an uncompressed size", Coding::DeflateFixed, true, false, 300,
       kDeferredSize, kDeferredSize},
      {"imploded, streamed", Coding::Imploded, true, false, -1, kDeferredSize, kDeferredSize},
      {"deflated, descriptor and real sizes", Coding::DeflateFixed, true, true, -1, -1, -1},
      {"stored, streamed: never deferred", Coding::Stored, true, false, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    ZipEntryPlan e = EntryOf(c.coding, NoiseBytes(300, 34));
    if (c.descriptor) e.descriptor = Descriptor::WithSignature;
    e.sizesInLocalHeader = c.sizesInLocalHeader;
    Archive({e});
    if (c.localUncompressed >= 0) {
      Poke32(zip_, size_t(offsets_[0]) + 22, uint32_t(c.localUncompressed));
      Rewrite();
    }
    // The first pump comes after the set-up, before the decoder runs.
    bool seen = false;
    int32_t compSize = 0, uncompSize = 0;
    Platform::TestHooks().drainMessages = [&] {
      if (seen) return;
      seen = true;
      compSize = CompSize;
      uncompSize = UncompSize;
    };
    Unzip("x.bin");
    ASSERT_TRUE(seen);
    const int32_t realCompressed = int32_t(e.compressed.empty() ? e.data.size() : e.compressed.size());
    EXPECT_EQ(compSize, c.compSize < 0 ? realCompressed : c.compSize);
    EXPECT_EQ(uncompSize, c.uncompSize < 0 ? int32_t(e.data.size()) : c.uncompSize);
  }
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
        before_ = TEngineView::Now();
        result_ = call_();
        after_ = TEngineView::Now();
      }
      now += kPumpIntervalMs;
    };
  }
  bool ran_ = false;
  int32_t result_ = 99;
  TEngineView before_{}, after_{};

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
    EXPECT_EQ(nested.before_.Differences(nested.after_), "");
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
    EXPECT_EQ(nested.before_.Differences(nested.after_), "");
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

// ===== Declared sizes, empty entries, the earlier file, every method nested =====

// Where the central record of entry 0 lies in an archive without comment.
size_t FirstCentralRecord(const Bytes& zip) {
  size_t end = zip.size() - 22;
  return size_t(zip[end + 16]) | size_t(zip[end + 17]) << 8 | size_t(zip[end + 18]) << 16 |
         size_t(zip[end + 19]) << 24;
}

// Text-like bytes that every method compresses: words from a small set.
Bytes Words(size_t count, uint32_t seed) {
  static const char* const kWords[] = {"orvalis ", "quiz ", "talven ", "pack ", "question ",
                                       "réponse ", "score ", "\n"};
  Bytes noise = NoiseBytes(count, seed);
  Bytes out;
  for (size_t i = 0; out.size() < count; ++i) {
    const char* w = kWords[noise[i % noise.size()] % 8];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(count);
  return out;
}

struct DeclaredSizeCase {
  const char* what;
  uint16_t method;
  size_t size;              // bytes the data really decodes to
  uint32_t declared;        // uncompressed size written into both headers
  int32_t result;
  uint32_t mostWritten;     // the output never grows past this
};

// Output of another size than the headers declare is never uzOk, and output
// past the declared size is never written: decoding stops at the first
// window that would pass it.
TEST_F(UnzipEntryTest, OutputOfAnotherSizeThanDeclaredFails) {
  const DeclaredSizeCase cases[] = {
      {"stored, 12000 bytes declared as 10", 0, 12000, 10, uzArchiveError, 0},
      {"deflated, 12000 bytes declared as 10", 8, 12000, 10, uzArchiveError, 0},
      {"shrunk, 12000 bytes declared as 10", 1, 12000, 10, uzArchiveError, 0},
      // Explode and Unreduce count the declared size down, but a match
      // copied whole runs past it.
      {"imploded, 12000 bytes declared as 10", 6, 12000, 10, uzArchiveError, 0},
      {"reduced, 12000 bytes declared as 10", 5, 12000, 10, uzArchiveError, 0},
      {"deflated, 12000 bytes declared as 20000", 8, 12000, 20000, uzArchiveError, 12000},
      {"shrunk, 12000 bytes declared as 12001", 1, 12000, 12001, uzArchiveError, 12000},
      {"deflated, 70000 bytes declared as 40000", 8, 70000, 40000, uzArchiveError, 32768},
      {"stored, 12000 bytes declared as 12000", 0, 12000, 12000, uzOk, 12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    ZipEntryPlan e = EncodedEntry("x.bin", c.method, Words(c.size, 40));
    Archive({e});
    Poke32(zip_, size_t(offsets_[0]) + 22, c.declared);
    Poke32(zip_, FirstCentralRecord(zip_) + 24, c.declared);
    Rewrite();
    EXPECT_EQ(Unzip("x.bin"), c.result) << ResultName(Unzip("x.bin"));
    EXPECT_LE(WrittenSize, c.mostWritten);
    ExpectEngineReleased();
    EXPECT_EQ(temp_->Exists("x.bin"), c.result == uzOk);
    EXPECT_TRUE(FilesBelow(temp_->Native()) ==
                (c.result == uzOk ? std::vector<std::string>{"a.zip", "x.bin"}
                                  : std::vector<std::string>{"a.zip"}));
  }
}

struct DeferredCase {
  const char* what;
  uint16_t method;
  Bytes data;
  bool directory;            // the caller hands over the directory record's sizes
  int32_t directoryShift;    // added to the record's uncompressed size
  int32_t descriptorShift;   // added to the descriptor's uncompressed size
  int32_t result;
};

// Entries whose local header leaves the sizes to a data descriptor (flag
// bit 3, sizes 0): the directory's sizes, when the caller gives them, say
// how much stored data there is and what size the output must have; without
// them, the descriptor's do. A stored entry's zero bytes are never read as
// its descriptor.
TEST_F(UnzipEntryTest, DeferredSizesComeFromTheDirectoryOrTheDescriptor) {
  const Bytes zeros(500, 0);
  const Bytes noise = NoiseBytes(3000, 41);
  const DeferredCase cases[] = {
      {"stored, 500 zero bytes, directory sizes", 0, zeros, true, 0, 0, uzOk},
      {"stored, 500 zero bytes, no directory sizes", 0, zeros, false, 0, 0, uzArchiveError},
      {"stored, descriptor across a block, directory sizes", 0, NoiseBytes(2040, 42), true, 0, 0,
       uzOk},
      {"stored, 3000 bytes, no directory sizes", 0, noise, false, 0, 0, uzCrcError},
      {"stored, directory declares 1 byte less", 0, noise, true, -1, 0, uzArchiveError},
      {"deflated, directory sizes", 8, noise, true, 0, 0, uzOk},
      {"deflated, directory declares 1 byte less", 8, noise, true, -1, 0, uzArchiveError},
      {"deflated, directory declares 1 byte more", 8, noise, true, 1, 0, uzArchiveError},
      {"deflated, no directory sizes", 8, noise, false, 0, 0, uzOk},
      {"deflated, descriptor declares 1 byte more", 8, noise, false, 0, 1, uzArchiveError},
      {"reduced, directory sizes", 3, Words(5000, 43), true, 0, 0, uzOk},
      {"imploded, directory sizes", 6, Words(5000, 44), true, 0, 0, uzOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    ZipEntryPlan e = EncodedEntry("x.bin", c.method, c.data);
    e.descriptor = Descriptor::WithSignature;
    e.sizesInLocalHeader = false;
    Archive({e});
    const size_t stored = c.method == 0 ? e.data.size() : e.compressed.size();
    const size_t descriptor = size_t(offsets_[0]) + 30 + e.name.size() + stored;
    Poke32(zip_, descriptor + 12, uint32_t(e.data.size() + c.descriptorShift));
    Rewrite();
    const TDirectoryRecord sizes = {stored, e.data.size() + c.directoryShift, ReferenceCrc32(e.data)};
    int32_t result = UnzipEntry(ArchivePath().c_str(), temp_->Engine("x.bin").c_str(), 0,
                                offsets_[0], 0, 0, c.directory ? &sizes : nullptr);
    EXPECT_EQ(result, c.result) << ResultName(result);
    ExpectEngineReleased();
    if (c.result == uzOk) {
      EXPECT_EQ(temp_->Read("x.bin"), e.data);
    } else {
      EXPECT_TRUE(FilesBelow(temp_->Native()) == std::vector<std::string>{"a.zip"});
    }
  }
}

// An entry with sizes 0 and CRC-32 0 is an empty file, whatever its method:
// no decoder runs on data that is not there.
TEST_F(UnzipEntryTest, EmptyEntryIsAnEmptyFileWhateverItsMethod) {
  for (uint16_t method : {0, 1, 2, 3, 4, 5, 6, 8}) {
    for (bool deferred : {false, true}) {
      SCOPED_TRACE(testing::Message() << "method " << method << (deferred ? " deferred" : ""));
      Fresh();
      ZipEntryPlan e = StoredEntry("x.bin", {});
      e.method = method;
      if (deferred) {
        e.descriptor = Descriptor::WithSignature;
        e.sizesInLocalHeader = false;
      }
      Archive({e});
      const TDirectoryRecord sizes = {0, 0, 0};
      EXPECT_EQ(UnzipEntry(ArchivePath().c_str(), temp_->Engine("x.bin").c_str(), 0, offsets_[0],
                           0, 0, &sizes),
                uzOk);
      ExpectEngineReleased();
      ASSERT_TRUE(temp_->Exists("x.bin"));
      EXPECT_TRUE(temp_->Read("x.bin").empty());
    }
  }
}

struct EarlierFileCase {
  const char* what;
  std::function<void(UnzipEntryTest&)> prepare;  // damages the archive or arms a fault
  uint16_t window;                               // 5: the receiver of ReceiveProgress
  int32_t result;
};

// The entry is written under a scratch name and takes its own name only on
// success: whatever ends it early, an earlier file of that name stays as it
// was, and no scratch file remains.
TEST_F(UnzipEntryTest, FailureKeepsTheEarlierFileAndLeavesNoScratchFile) {
  const auto fault = [](int Platform::FaultPlan::*counter, int after) {
    return [counter, after](UnzipEntryTest&) { Platform::Faults().*counter = after; };
  };
  const auto abortAt = [](int report) {
    return [report](UnzipEntryTest& t) {
      t.ReceiveProgress([&t, report](uint16_t) {
        return int(t.reports_.size()) - 1 == report ? 0xFFFF : 0;
      });
    };
  };
  using Plan = Platform::FaultPlan;
  const EarlierFileCase cases[] = {
      {"success replaces it", [](UnzipEntryTest&) {}, 0, uzOk},
      {"CRC-32 error",
       [](UnzipEntryTest& t) {
         t.zip_[size_t(t.offsets_[0]) + 30 + 5 + 777] ^= 0x10;
         t.Rewrite();
       },
       0, uzCrcError},
      {"abort during the data", abortAt(2), 5, uzAborted},
      {"abort at the final report", abortAt(5), 5, uzAborted},
      {"full disk", fault(&Plan::failWriteAfter, 1), 0, uzWriteError},
      {"data read fails", fault(&Plan::failReadAfter, 2), 0, uzReadError},
      {"scratch file cannot be created", fault(&Plan::failCreateAfter, 0), 0, uzWriteError},
      {"scratch file cannot take the name", fault(&Plan::failReplaceAfter, 0), 0, uzWriteError},
      {"the earlier file is read-only",
       [](UnzipEntryTest& t) {
         Platform::SetAttributes(t.temp_->Engine("x.bin").c_str(), 1);
       },
       0, uzWriteError},
  };
  const Bytes data = NoiseBytes(100000, 45);
  const Bytes earlier = TextBytes("the earlier, good copy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    reports_.clear();
    ZipEntryPlan e = StoredEntry("x.bin", data);
    e.dosDate = (37 << 9) | (7 << 5) | 4;  // 2017-07-04
    Archive({e});
    temp_->Write("x.bin", earlier);
    c.prepare(*this);
    EXPECT_EQ(Unzip("x.bin", 0, 0, c.window, 9), c.result);
    Platform::ResetFaults();
    ExpectEngineReleased();
    EXPECT_TRUE(FilesBelow(temp_->Native()) == (std::vector<std::string>{"a.zip", "x.bin"}));
    EXPECT_EQ(temp_->Read("x.bin"), c.result == uzOk ? data : earlier);
    if (c.result == uzOk) {
      std::tm local = {};
      ASSERT_TRUE(temp_->LocalWriteTime("x.bin", local));
      ExpectLocalTime(local, 2017, 7, 4, 0, 0, 0);
    }
    Platform::SetAttributes(temp_->Engine("x.bin").c_str(), 0);
  }
}

// Two entries of one name: the later one fails its CRC-32 and the good file
// of the first stays; a final path of 259 characters takes its scratch file
// in the same folder all the same.
TEST_F(UnzipEntryTest, LaterFailingTwinKeepsTheGoodFileAndLongPathsStillWork) {
  ZipEntryPlan good = StoredEntry("x.bin", NoiseBytes(5000, 46));
  ZipEntryPlan bad = StoredEntry("x.bin", NoiseBytes(5000, 47));
  bad.overrideCrc = true;
  bad.crc = 1;
  Archive({good, bad});
  EXPECT_EQ(Unzip("x.bin", 0), uzOk);
  EXPECT_EQ(Unzip("x.bin", 1), uzCrcError);
  EXPECT_EQ(temp_->Read("x.bin"), good.data);

  for (size_t length : {size_t(258), size_t(259)}) {
    SCOPED_TRACE(length);
    std::string relative = RelativePathOfLength(length);
    ASSERT_EQ(temp_->Engine(relative).size(), length);
    EXPECT_EQ(Unzip(relative, 0), uzOk);
    EXPECT_EQ(temp_->Read(relative), good.data);
    EXPECT_EQ(Unzip(relative, 1), uzCrcError);
    EXPECT_EQ(temp_->Read(relative), good.data);
    EXPECT_EQ(FilesBelow(temp_->Native()).size(), size_t(3));  // a.zip, x.bin and this one
    std::filesystem::remove(temp_->Native(relative));
  }
}

struct MethodCase {
  const char* what;
  uint16_t method;
};

// A nested extraction on a stale busy flag, run from a message pump in the
// middle of an entry of every method, extracts an entry of the same method
// with data of another kind; the interrupted entry then ends as if nothing
// had happened: none of a decoder's state is shared between the two.
TEST_F(UnzipEntryTest, StaleNestedCallInsideEveryMethodLeavesTheOuterEntryIntact) {
  const MethodCase cases[] = {{"stored", 0},    {"shrunk", 1},    {"reduced 1", 2},
                              {"reduced 2", 3}, {"reduced 3", 4}, {"reduced 4", 5},
                              {"imploded", 6},  {"deflated", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // The outer entry spans several input blocks (and stored blocks).
    ZipEntryPlan outer = EncodedEntry("o.bin", c.method, Words(c.method == 0 ? 100000 : 60000, 48));
    ZipEntryPlan inner = EncodedEntry("i.bin", c.method, NoiseBytes(3000, 49));
    Archive({outer, inner});
    ASSERT_GT(outer.method == 0 ? outer.data.size() : outer.compressed.size(), size_t(3 * 2048));
    uint32_t now = 5000;
    NestedCall nested(
        *this, 3,
        [&] {
          now += 30001;
          return Unzip("i.bin", 1);
        },
        now);
    EXPECT_EQ(Unzip("o.bin", 0), uzOk);
    ASSERT_TRUE(nested.ran_);
    EXPECT_EQ(nested.result_, uzOk);
    EXPECT_EQ(nested.before_.Differences(nested.after_), "");
    EXPECT_EQ(temp_->Read("o.bin"), outer.data);
    EXPECT_EQ(temp_->Read("i.bin"), inner.data);
    ExpectEngineReleased();
    Platform::TestHooks() = Platform::Hooks();
  }
}

// An unreadable sector 30 KB past an entry's data is no concern of that
// entry: the read-ahead that runs into it is retried as the plain read of
// the block the engine asked for.
TEST_F(UnzipEntryTest, AnUnreadableSectorPastTheEntryLeavesItIntact) {
  for (uint16_t method : {0, 5, 8}) {
    SCOPED_TRACE(method);
    Fresh();
    ZipEntryPlan e = EncodedEntry("x.bin", method, Words(6000, 50));
    Archive({e, StoredEntry("filler.bin", NoiseBytes(100000, 51))});
    const size_t stored = method == 0 ? e.data.size() : e.compressed.size();
    Platform::Faults().unreadableAt = int64_t(offsets_[0]) + 30 + 5 + int64_t(stored) + 30000;
    EXPECT_EQ(Unzip("x.bin"), uzOk);
    EXPECT_EQ(temp_->Read("x.bin"), e.data);
    // The entry that holds the sector cannot be read.
    EXPECT_EQ(Unzip("filler.bin", 1), uzReadError);
    EXPECT_FALSE(temp_->Exists("filler.bin"));
    Platform::ResetFaults();
  }
}

// ===== An archive held open across entries (UnzipEntryFrom) =====

struct HeldEntryCase {
  ZipEntryPlan entry;
  int32_t result;
};

// The entries of one archive read through one handle, in directory order and
// then backwards (seeks behind the read-ahead, into it and past it), give
// each entry exactly what UnzipEntry gives it, the same result and the same
// file; a failing entry leaves the handle fit for the next one, and every
// call hands it back open.
TEST_F(UnzipEntryTest, AHeldArchiveGivesEveryEntryWhatUnzipEntryGives) {
  ZipEntryPlan badCrc = StoredEntry("bad.bin", NoiseBytes(5000, 60));
  badCrc.overrideCrc = true;
  badCrc.crc = 3;
  ZipEntryPlan method9 = StoredEntry("m9.bin", TextBytes("??"));
  method9.method = 9;
  method9.compressed = method9.data;
  ZipEntryPlan described = EncodedEntry("described.bin", 8, Words(9000, 61));
  described.descriptor = Descriptor::WithSignature;
  described.sizesInLocalHeader = false;
  std::vector<HeldEntryCase> cases = {
      {EncodedEntry("stored.bin", 0, Words(3000, 62)), uzOk},
      {EncodedEntry("shrunk.bin", 1, Words(4000, 63)), uzOk},
      {badCrc, uzCrcError},
      {EncodedEntry("reduced.bin", 3, Words(5000, 64)), uzOk},
      {method9, uzUnsupported},
      {StoredEntry("large.bin", NoiseBytes(150000, 65)), uzOk},  // beyond the read-ahead
      {EncodedEntry("imploded.bin", 6, Words(6000, 66)), uzOk},
      {StoredEntry("empty.bin", Bytes()), uzOk},
      {described, uzOk},
      {EncodedEntry("deflated.bin", 8, Words(7000, 67)), uzOk},
  };
  std::vector<ZipEntryPlan> entries;
  for (const HeldEntryCase& c : cases) entries.push_back(c.entry);
  Archive(entries);
  // An offset inside an entry's data, where no local header starts.
  cases.push_back({StoredEntry("no-header.bin", Bytes()), uzArchiveError});
  offsets_.push_back(offsets_[1] + 40);

  std::vector<size_t> order;
  for (size_t k = 0; k < cases.size(); ++k) order.push_back(k);
  for (size_t k = cases.size(); k-- > 0;) order.push_back(k);
  Platform::File archive;
  ASSERT_EQ(archive.OpenRead(ArchivePath().c_str()), 0u);
  const int handles = OpenHandleCount();
  for (size_t k : order) {
    const std::string& name = cases[k].entry.name;
    SCOPED_TRACE(name);
    const int32_t plain = UnzipEntry(ArchivePath().c_str(), temp_->Engine("plain\\" + name).c_str(),
                                     0, offsets_[k], 0, 0);
    const int32_t held =
        UnzipEntryFrom(archive, temp_->Engine("held\\" + name).c_str(), 0, offsets_[k], 0, 0);
    EXPECT_EQ(plain, cases[k].result);
    EXPECT_EQ(held, plain);
    EXPECT_TRUE(archive.IsOpen());
    ExpectEngineReleased();
    EXPECT_EQ(OpenHandleCount(), handles);
    EXPECT_EQ(temp_->Exists("held/" + name), plain == uzOk);
    EXPECT_EQ(temp_->Read("held/" + name), temp_->Read("plain/" + name));
    if (plain == uzOk) {
      EXPECT_EQ(temp_->Read("held/" + name), cases[k].entry.data);
    }
  }
  EXPECT_EQ(temp_->Tree("held"), temp_->Tree("plain"));
}

// Entries of other archives between a held archive's entries, another one
// held and a plain call, each read from its own file; a held archive that is
// not open fails as an archive that cannot be opened, and a call refused as
// busy leaves the held archive untouched, open, where it was.
TEST_F(UnzipEntryTest, AHeldArchiveStaysItsOwnBetweenOtherArchives) {
  const ZipEntryPlan a0 = EncodedEntry("a0.bin", 8, Words(5000, 70));
  const ZipEntryPlan a1 = StoredEntry("a1.bin", NoiseBytes(3000, 71));
  const ZipEntryPlan b0 = EncodedEntry("b0.bin", 8, Words(5000, 72));  // the same size as a0
  const ZipEntryPlan b1 = StoredEntry("b1.bin", NoiseBytes(3000, 73));
  temp_->Write("a.zip", BuildZip({a0, a1}));
  temp_->Write("b.zip", BuildZip({b0, b1}));
  const std::vector<int32_t> offsets = LocalHeaderOffsets({a0, a1});
  ASSERT_EQ(offsets, LocalHeaderOffsets({b0, b1}));  // one offset names an entry in each
  Platform::File a, b;
  ASSERT_EQ(a.OpenRead(temp_->Engine("a.zip").c_str()), 0u);
  ASSERT_EQ(b.OpenRead(temp_->Engine("b.zip").c_str()), 0u);
  struct Step {
    Platform::File* held;  // null: UnzipEntry on b.zip
    int entry;
    const ZipEntryPlan* expected;
  };
  const Step steps[] = {{&a, 0, &a0}, {&b, 0, &b0}, {&a, 1, &a1}, {nullptr, 1, &b1},
                        {&a, 0, &a0}, {nullptr, 0, &b0}, {&b, 1, &b1}, {&a, 1, &a1}};
  int n = 0;
  for (const Step& step : steps) {
    const std::string out = std::to_string(n++) + ".bin";
    SCOPED_TRACE(out);
    const std::string path = temp_->Engine(out);
    const int32_t result =
        step.held != nullptr
            ? UnzipEntryFrom(*step.held, path.c_str(), 0, offsets[size_t(step.entry)], 0, 0)
            : UnzipEntry(temp_->Engine("b.zip").c_str(), path.c_str(), 0,
                         offsets[size_t(step.entry)], 0, 0);
    EXPECT_EQ(result, uzOk);
    EXPECT_EQ(temp_->Read(out), step.expected->data);
    ExpectEngineReleased();
  }

  Platform::File closed;
  EXPECT_EQ(UnzipEntryFrom(closed, temp_->Engine("closed.bin").c_str(), 0, offsets[0], 0, 0),
            uzReadError);
  EXPECT_FALSE(temp_->Exists("closed.bin"));
  ExpectEngineReleased();

  uint32_t now = 1000;
  Platform::TestHooks().tickCount = [&now] { return now; };
  EngineBusy = true;
  LastPumpTick = now;
  EXPECT_EQ(UnzipEntryFrom(a, temp_->Engine("busy.bin").c_str(), 0, offsets[1], 0, 0), uzBusy);
  EngineBusy = false;
  EXPECT_TRUE(a.IsOpen());
  EXPECT_FALSE(temp_->Exists("busy.bin"));
  EXPECT_EQ(UnzipEntryFrom(a, temp_->Engine("after.bin").c_str(), 0, offsets[1], 0, 0), uzOk);
  EXPECT_EQ(temp_->Read("after.bin"), a1.data);
}

// A nested extraction on a stale busy flag, from a held archive or by name,
// in the middle of an entry read from a held archive: each reads its own
// archive, and the interrupted entry ends as if nothing had happened.
TEST_F(UnzipEntryTest, StaleNestedCallsAndHeldArchivesKeepTheirOwnFiles) {
  const ZipEntryPlan outer = StoredEntry("o.bin", NoiseBytes(100000, 74));
  const ZipEntryPlan inner = EncodedEntry("i.bin", 8, Words(3000, 75));
  temp_->Write("outer.zip", BuildZip({inner, outer}));
  temp_->Write("inner.zip", BuildZip({inner, outer}));
  const std::vector<int32_t> offsets = LocalHeaderOffsets({inner, outer});
  for (bool innerHeld : {false, true}) {
    SCOPED_TRACE(innerHeld ? "inner held" : "inner by name");
    Platform::File outerArchive, innerArchive;
    ASSERT_EQ(outerArchive.OpenRead(temp_->Engine("outer.zip").c_str()), 0u);
    ASSERT_EQ(innerArchive.OpenRead(temp_->Engine("inner.zip").c_str()), 0u);
    uint32_t now = 5000;
    NestedCall nested(*this, 3, [&] {
      now += 30001;
      const std::string out = temp_->Engine("i.bin");
      return innerHeld ? UnzipEntryFrom(innerArchive, out.c_str(), 0, offsets[0], 0, 0)
                       : UnzipEntry(temp_->Engine("inner.zip").c_str(), out.c_str(), 0,
                                    offsets[0], 0, 0);
    }, now);
    EXPECT_EQ(UnzipEntryFrom(outerArchive, temp_->Engine("o.bin").c_str(), 0, offsets[1], 5, 9),
              uzOk);
    ASSERT_TRUE(nested.ran_);
    EXPECT_EQ(nested.result_, uzOk);
    EXPECT_EQ(nested.before_.Differences(nested.after_), "");
    EXPECT_EQ(temp_->Read("o.bin"), outer.data);
    EXPECT_EQ(temp_->Read("i.bin"), inner.data);
    EXPECT_TRUE(outerArchive.IsOpen());
    EXPECT_TRUE(innerArchive.IsOpen());
    ExpectEngineReleased();
    Platform::TestHooks() = Platform::Hooks();
  }
}

}  // namespace
