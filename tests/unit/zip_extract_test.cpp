// ZipExtract: folder checks and creation, the entry list, and extract-all with
// folder entries, duplicates, failed entries and names that would escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ZipExtract.h"
#include "archive/made_folders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

using Reports = std::vector<std::pair<std::string, int32_t>>;

class ZipExtractTest : public ::testing::Test {
 protected:
  std::string Archive(const std::vector<ZipEntryPlan>& entries) {
    temp_.Write("a.zip", BuildZip(entries));
    return temp_.Engine("a.zip");
  }
  TExtractSummary ExtractAll(const std::string& archive) {
    return ExtractAllFromZip(
        archive, temp_.Engine("target\\"),
        [this](const std::string& name, int32_t result) { reports_.emplace_back(name, result); });
  }

  ScopedTestHooks hooks_;
  TempFolder temp_;
  Reports reports_;
};

TEST_F(ZipExtractTest, DirExistsOnlyForFolders) {
  temp_.Write("file.txt", TextBytes("f"));
  ASSERT_EQ(Platform::CreateFolder(temp_.Engine("dir").c_str()), 0u);
  EXPECT_TRUE(DirExists(temp_.Engine("dir")));
  EXPECT_TRUE(DirExists(temp_.Engine("dir\\")));
  EXPECT_FALSE(DirExists(temp_.Engine("file.txt")));
  EXPECT_FALSE(DirExists(temp_.Engine("missing")));
  EXPECT_FALSE(DirExists(temp_.Engine("missing\\below")));
}

struct ForceCase {
  const char* path;  // relative to the test folder
  std::vector<std::string> tree;
};

TEST_F(ZipExtractTest, ForceDirectoryPathCreatesTheMissingLevels) {
  const ForceCase cases[] = {
      {"x\\y\\z\\", {"file", "old/", "old/sub/", "x/", "x/y/", "x/y/z/"}},
      {"old\\sub\\", {"file", "old/", "old/sub/"}},  // all exist
      {"old\\sub\\new\\", {"file", "old/", "old/sub/", "old/sub/new/"}},
      {"abc", {"ab/", "file", "old/", "old/sub/"}},       // no separator: "c" is lost
      {"file\\blocked\\", {"file", "old/", "old/sub/"}},  // "file" is a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempFolder fresh;
    fresh.Write("file", TextBytes("not a folder"));
    ASSERT_EQ(Platform::CreateFolder(fresh.Engine("old").c_str()), 0u);
    ASSERT_EQ(Platform::CreateFolder(fresh.Engine("old\\sub").c_str()), 0u);
    ForceDirectoryPath(fresh.Engine(c.path));
    EXPECT_EQ(fresh.Tree(), c.tree);
  }
}

// Short paths and a drive's root are never created.
TEST_F(ZipExtractTest, ForceDirectoryPathLeavesRootsAndShortPathsAlone) {
  for (const char* path : {"", "C", "C:", "C:\\", "\\"}) ForceDirectoryPath(path);
  ForceDirectoryPath(temp_.Engine());
  EXPECT_EQ(temp_.CountEntries(), 0);
}

TEST_F(ZipExtractTest, ListZipEntriesAppendsInDirectoryOrderWithDuplicates) {
  std::vector<ZipEntryPlan> entries = {
      StoredEntry("b.txt", TextBytes("1")), StoredEntry("a/", TextBytes("")),
      StoredEntry("a/c.txt", TextBytes("2")), StoredEntry("b.txt", TextBytes("3"))};
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  TZipEntryList list = {{"kept", 7}};
  ListZipEntries(Archive(entries), list);
  EXPECT_EQ(list, (TZipEntryList{{"kept", 7},
                                 {"b.txt", offsets[0]},
                                 {"a\\", offsets[1]},
                                 {"a\\c.txt", offsets[2]},
                                 {"b.txt", offsets[3]}}));

  temp_.Write("text.txt", TextBytes("not an archive"));
  for (const char* name : {"text.txt", "missing.zip"}) {
    TZipEntryList unchanged = {{"kept", 7}};
    ListZipEntries(temp_.Engine(name), unchanged);
    EXPECT_EQ(unchanged, (TZipEntryList{{"kept", 7}})) << name;
  }
}

TEST_F(ZipExtractTest, ExtractsFilesFoldersAndDuplicatesInDirectoryOrder) {
  TExtractSummary summary = ExtractAll(Archive({
      StoredEntry("dup.txt", TextBytes("first")),
      StoredEntry("empty/", TextBytes("")),
      StoredEntry("a/b/c.txt", TextBytes("no folder entry needed")),
      StoredEntry("f/", TextBytes("")),
      StoredEntry("f/g.txt", TextBytes("in f")),
      StoredEntry("dup.txt", TextBytes("second")),
  }));
  EXPECT_EQ(
      temp_.Tree("target"),
      (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt", "dup.txt", "empty/", "f/", "f/g.txt"}));
  EXPECT_EQ(temp_.Read("target/dup.txt"), TextBytes("second"));
  EXPECT_EQ(temp_.Read("target/a/b/c.txt"), TextBytes("no folder entry needed"));
  EXPECT_EQ(reports_, (Reports{{"dup.txt", uzOk},
                               {"empty\\", uzOk},
                               {"a\\b\\c.txt", uzOk},
                               {"f\\", uzOk},
                               {"f\\g.txt", uzOk},
                               {"dup.txt", uzOk}}));
  EXPECT_EQ(summary.FirstFailure, uzOk);
  EXPECT_EQ(summary.Entries, 6);
}

TEST_F(ZipExtractTest, FolderEntriesOnlyCreateFolders) {
  ExtractAll(Archive({StoredEntry("x/", TextBytes("")), StoredEntry("x/y/", TextBytes("")),
                      StoredEntry("z/", TextBytes(""))}));
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"x/", "x/y/", "z/"}));
}

// What is no archive (or no longer one) fails as a whole with the
// archive's name; an archive without entries is a success.
TEST_F(ZipExtractTest, NonArchivesFailWithTheArchiveName) {
  const Bytes intact = BuildZip({StoredEntry("x.txt", TextBytes("x"))});
  Bytes firstByte = intact;
  firstByte[0] ^= 0xFF;
  ZipOptions prefixed;
  prefixed.prefix = TextBytes("stub");
  struct Case {
    const char* name;
    Bytes bytes;  // empty: no file
    int32_t result;
  };
  const Case cases[] = {
      {"text.zip", TextBytes("no archive here"), uzArchiveError},
      {"missing.zip", {}, uzArchiveError},
      {"damaged.zip", firstByte, uzArchiveError},
      {"cut.zip", Bytes(intact.begin(), intact.end() - 1), uzArchiveError},
      {"nodot", intact, uzArchiveError},
      {"empty.zip", BuildZip({}), uzOk},
      {"stub-empty.zip", BuildZip({}, prefixed), uzOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    if (!c.bytes.empty()) temp_.Write(c.name, c.bytes);
    TExtractSummary summary = ExtractAll(temp_.Engine(c.name));
    EXPECT_TRUE(temp_.IsFolder("target"));
    EXPECT_TRUE(temp_.Tree("target").empty());
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(summary.Entries, 0);
    EXPECT_EQ(summary.ArchiveResult, c.result);
    EXPECT_EQ(summary.FirstFailure, c.result);
    EXPECT_EQ(summary.FirstFailedName, c.result == uzOk ? "" : c.name);
  }
}

// A directory that ends before what its end record declares: the entries
// before the damage extract, and the archive's failure comes first, ahead
// of any entry's.
TEST_F(ZipExtractTest, ADirectoryThatEndsEarlyIsAnArchiveFailure) {
  std::vector<ZipEntryPlan> entries;
  for (int i = 0; i < 13; ++i)
    entries.push_back(StoredEntry("e" + std::to_string(i), TextBytes(std::to_string(i))));
  entries[1].overrideCrc = true;  // an entry of its own that fails too
  entries[1].crc = 1;
  Bytes zip = BuildZip(entries);
  zip[CentralRecordPositions(zip)[4] + 1] = 'Q';
  temp_.Write("a.zip", zip);
  TExtractSummary summary = ExtractAll(temp_.Engine("a.zip"));
  EXPECT_EQ(reports_, (Reports{{"e0", uzOk}, {"e1", uzCrcError}, {"e2", uzOk}, {"e3", uzOk}}));
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"e0", "e2", "e3"}));
  EXPECT_EQ(summary.ArchiveResult, uzArchiveError);
  EXPECT_EQ(summary.FirstFailure, uzArchiveError);
  EXPECT_EQ(summary.FirstFailedName, "a.zip");
  EXPECT_EQ(summary.Entries, 4);
}

// Forty directory records naming one local header would write its data
// forty times: every one of them is refused and nothing is written, while
// the entry beside them extracts.
TEST_F(ZipExtractTest, RecordsThatShareTheirBytesAreRefused) {
  std::vector<ZipEntryPlan> entries;
  for (int i = 0; i < 40; ++i)
    entries.push_back(StoredEntry("copy" + std::to_string(i), NoiseBytes(100000, 5)));
  entries.push_back(StoredEntry("own.txt", TextBytes("own")));
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  Bytes zip = BuildZip(entries);
  std::vector<size_t> records = CentralRecordPositions(zip);
  for (int i = 1; i < 40; ++i) Poke32(zip, records[i] + 42, uint32_t(offsets[0]));
  temp_.Write("a.zip", zip);
  TExtractSummary summary = ExtractAll(temp_.Engine("a.zip"));
  ASSERT_EQ(reports_.size(), 41u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(reports_[i].second, uzArchiveError) << i;
  EXPECT_EQ(reports_[40], (std::pair<std::string, int32_t>{"own.txt", uzOk}));
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"own.txt"}));
  EXPECT_EQ(summary.FirstFailure, uzArchiveError);
  EXPECT_EQ(summary.FirstFailedName, "copy0");
  EXPECT_EQ(summary.ArchiveResult, uzOk);
}

// The spans that valid archives give never overlap, whatever their extra
// fields and descriptors: every entry of such an archive extracts.
TEST_F(ZipExtractTest, ValidArchivesHaveNoOverlaps) {
  std::vector<ZipEntryPlan> entries(6);
  entries[0] = StoredEntry("plain.txt", TextBytes("plain"));
  entries[1] = StoredEntry("extra.txt", TextBytes("local extra longer than the central one"));
  entries[1].localExtra = NoiseBytes(40, 1);
  entries[2] = StoredEntry("central.txt", TextBytes("central extra only"));
  entries[2].centralExtra = NoiseBytes(60, 2);
  entries[3] = StoredEntry("descriptor.txt", TextBytes("with a signed descriptor"));
  entries[3].descriptor = Descriptor::WithSignature;
  entries[4] = StoredEntry("empty.txt", Bytes{});
  entries[5] = StoredEntry("last.txt", TextBytes("right before the directory"));
  TExtractSummary summary = ExtractAll(Archive(entries));
  EXPECT_EQ(summary.FirstFailure, uzOk) << summary.FirstFailedName;
  EXPECT_EQ(summary.Entries, 6);
}

// A folder entry whose folder cannot be made (a file of that name is in the
// way) is a write failure, with the folder's name.
TEST_F(ZipExtractTest, FolderEntriesThatCannotBeMadeFail) {
  TExtractSummary summary = ExtractAll(Archive({StoredEntry("f", TextBytes("a file")),
                                                StoredEntry("f/", Bytes{}),
                                                StoredEntry("f/sub/", Bytes{}),
                                                StoredEntry("g/", Bytes{})}));
  EXPECT_EQ(reports_, (Reports{{"f", uzOk}, {"f\\", uzWriteError}, {"f\\sub\\", uzWriteError},
                               {"g\\", uzOk}}));
  EXPECT_EQ(summary.FirstFailure, uzWriteError);
  EXPECT_EQ(summary.FirstFailedName, "f\\");
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"f", "g/"}));
}

// A failing entry is reported and leaves nothing; the next ones still extract.
TEST_F(ZipExtractTest, FailedEntriesAreReportedAndTheRestExtracts) {
  ZipEntryPlan badCrc = StoredEntry("bad.txt", TextBytes("corrupted"));
  badCrc.overrideCrc = true;
  badCrc.crc = 12345;
  ZipEntryPlan method9 = StoredEntry("deflate64.bin", TextBytes("??"));
  method9.method = 9;
  method9.compressed = method9.data;
  std::string longName = std::string(150, 'l') + "/" + std::string(150, 'm');
  TExtractSummary summary = ExtractAll(
      Archive({StoredEntry("one.txt", TextBytes("1")), badCrc, method9,
               StoredEntry(longName, TextBytes("x")), StoredEntry("two.txt", TextBytes("2"))}));
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"one.txt", "two.txt"}));
  std::string walkedLong = longName.substr(0, 259);  // as the walk yields it
  std::replace(walkedLong.begin(), walkedLong.end(), '/', '\\');
  EXPECT_EQ(reports_, (Reports{{"one.txt", uzOk},
                               {"bad.txt", uzCrcError},
                               {"deflate64.bin", uzUnsupported},
                               {walkedLong, uzWriteError},
                               {"two.txt", uzOk}}));
  EXPECT_EQ(summary.FirstFailure, uzCrcError);
  EXPECT_EQ(summary.FirstFailedName, "bad.txt");
  EXPECT_EQ(summary.Entries, 5);
}

// What the user is told of a write failure comes from the system's code of the
// file operation behind it: kept for the first failure, and only for a write
// failure.
TEST_F(ZipExtractTest, TheFirstWriteFailureKeepsItsSystemCode) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int32_t failure;
    uint32_t code;
  } cases[] = {
      {"a full disk", [] { Platform::Faults().failWriteAfter = 0; }, uzWriteError,
       Platform::ErrorDiskFull},
      {"a read-only earlier file",
       [this] {
         temp_.Write("target\\one.txt", TextBytes("earlier"));
         Platform::SetAttributes(temp_.Engine("target\\one.txt").c_str(), 1);
       },
       uzWriteError, Platform::ErrorAccessDenied},
      {"no write failure", [] {}, uzOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_.Empty("target");
    Platform::ResetFaults();
    Platform::ClearLastWriteFailure();
    c.setUp();
    TExtractSummary summary = ExtractAll(
        Archive({StoredEntry("one.txt", TextBytes("1")), StoredEntry("two.txt", TextBytes("2"))}));
    EXPECT_EQ(summary.FirstFailure, c.failure);
    EXPECT_EQ(summary.FirstFailureCode, c.code);
    Platform::SetAttributes(temp_.Engine("target\\one.txt").c_str(), 0);
  }
}

// The thread's quit request during an entry ends the whole extraction: that
// entry is aborted and removed, the later ones are not tried.
TEST_F(ZipExtractTest, QuitRequestStopsTheExtractionAtItsEntry) {
  int pumps = 0;
  Platform::TestHooks().drainMessages = [&] { ++pumps; };
  // Every block is due for a drain: the clock moves on by the interval at each look.
  Platform::TestHooks().tickCount = [now = 0u]() mutable { return now += kPumpIntervalMs; };
  // One pump at each entry's set-up and one per 32 KB stored block: 5 for
  // the first entry; the seventh falls inside the second.
  Platform::TestHooks().quitPosted = [&] { return pumps >= 7; };
  TExtractSummary summary = ExtractAll(Archive({StoredEntry("one.bin", NoiseBytes(100000, 1)),
                                                StoredEntry("two.bin", NoiseBytes(100000, 2)),
                                                StoredEntry("three.bin", NoiseBytes(100000, 3))}));
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"one.bin"}));
  EXPECT_EQ(reports_, (Reports{{"one.bin", uzOk}, {"two.bin", uzAborted}}));
  EXPECT_EQ(summary.FirstFailure, uzAborted);
  EXPECT_EQ(summary.FirstFailedName, "two.bin");
  EXPECT_TRUE(summary.Aborted);

  // An earlier failure stays the first one, and the stop is still told.
  reports_.clear();
  pumps = 0;
  ZipEntryPlan bad = StoredEntry("one.bin", NoiseBytes(100000, 1));
  bad.overrideCrc = true;
  bad.crc = 7;
  summary = ExtractAll(Archive({bad, StoredEntry("two.bin", NoiseBytes(100000, 2))}));
  EXPECT_EQ(reports_, (Reports{{"one.bin", uzCrcError}, {"two.bin", uzAborted}}));
  EXPECT_EQ(summary.FirstFailure, uzCrcError);
  EXPECT_TRUE(summary.Aborted);
}

// Names that would put a file outside the target folder (a ".." component,
// a leading separator, a drive, any ":" for streams) are refused before
// anything is written for them; the entries around them still extract.
TEST_F(ZipExtractTest, NamesThatWouldLeaveTheTargetAreRefused) {
  const char* escapes[] = {
      "../x",
      "..\\x",
      "a/../../x",
      "a\\..\\..\\x",
      "a/..\\../x",
      "..",
      "../",
      "a/../..",
      "a\\..\\..\\",
      "\\x",
      "/x",
      "\\\\server\\share\\x",
      "//server/share/x",
      "C:x",
      "C:\\x",
      "C:/x",
      "c:..\\x",
      "x:stream",
      "x::$DATA",
      "dir/x:y",
  };
  for (const char* name : escapes) {
    SCOPED_TRACE(name);
    reports_.clear();
    TempFolder fresh;
    fresh.Write("a.zip", BuildZip({StoredEntry("first.txt", TextBytes("1")),
                                   StoredEntry(name, TextBytes("escaped")),
                                   StoredEntry("last.txt", TextBytes("2"))}));
    ExtractAllFromZip(
        fresh.Engine("a.zip"), fresh.Engine("target\\"),
        [this](const std::string& n, int32_t result) { reports_.emplace_back(n, result); });
    EXPECT_EQ(
        fresh.Tree(),
        (std::vector<std::string>{"a.zip", "target/", "target/first.txt", "target/last.txt"}));
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_EQ(reports_[1].second, uzArchiveError);
    EXPECT_EQ(reports_[2].second, uzOk);
  }
}

// Windows trims trailing dots and spaces from names; components made of them
// may fail to extract, but whatever happens stays inside the target.
TEST_F(ZipExtractTest, DotAndSpaceComponentsStayInsideTheTarget) {
  for (const char* name : {".. /x", "... /x", "a/. ./x", "..../x", "x. ", " ../x"}) {
    SCOPED_TRACE(name);
    TempFolder fresh;
    fresh.Write("a.zip", BuildZip({StoredEntry(name, TextBytes("z"))}));
    ExtractAllFromZip(fresh.Engine("a.zip"), fresh.Engine("target\\"));
    for (const std::string& item : fresh.Tree())
      EXPECT_TRUE(item == "a.zip" || item.rfind("target/", 0) == 0) << item;
  }
}

TEST_F(ZipExtractTest, IsSafeEntryNameTellsInsideFromOutside) {
  for (const char* name :
       {"x", "a\\b\\c.txt", "..a", "a..", "a..b\\c", ".\\x", "a/b", "folder\\", ". .\\x"})
    EXPECT_TRUE(IsSafeEntryName(name)) << name;
  for (const char* name : {"", "..", "..\\", "../x", "a/../../x", "a\\..", "a/..", "\\x", "/x",
                           "C:x", "x::$DATA", "a\\..\\..\\x",
                           // Windows trims trailing dots and spaces: these climb too.
                           ".. \\x", "a\\...\\b", "a/.. ./x",
                           // Devices, in any folder component.
                           "NUL", "a\\nul.txt", "con\\x", "a/b/COM1.log\\"})
    EXPECT_FALSE(IsSafeEntryName(name)) << name;
}

TEST_F(ZipExtractTest, IsDeviceNameKnowsWhatWindowsOpensAsADevice) {
  for (const char* name :
       {"CON", "con", "PRN", "AUX", "NUL", "nul.txt", "NUL.tar.gz", "Nul.", "nul ", "nul. . ",
        "nul .txt", "aux  .x.y", "COM1", "com9", "COM0", "LPT1", "lpt9.doc", "LPT0",
        "COM\xC2\xB9", "lpt\xC2\xB2.x", "COM\xC2\xB3", "CONIN$", "conout$.txt"})
    EXPECT_TRUE(IsDeviceName(name)) << name;
  for (const char* name : {"", "CO", "CONS", "NULL", "xnul", " nul", "nul-x", "nul_", "COM",
                           "COM10", "LPT", "LPTA", "COMx", "com\xC2\xB4", "COM\xB9", "CLOCK", "a.nul", ".nul"})
    EXPECT_FALSE(IsDeviceName(name)) << name;
}

// Entries whose local header defers the sizes take the directory's: a
// stored one copies that much data, and a later entry of the same name that
// fails leaves the good file in place.
TEST_F(ZipExtractTest, DeferredSizesComeFromTheDirectoryAndFailuresKeepTheGoodFile) {
  ZipEntryPlan streamed = StoredEntry("s.bin", Bytes(500, 0));
  streamed.descriptor = Descriptor::WithSignature;
  streamed.sizesInLocalHeader = false;
  ZipEntryPlan good = StoredEntry("t.txt", TextBytes("good"));
  ZipEntryPlan bad = StoredEntry("t.txt", TextBytes("bad!"));
  bad.overrideCrc = true;
  bad.crc = 7;
  TExtractSummary summary = ExtractAll(Archive({streamed, good, bad}));
  EXPECT_EQ(reports_, (Reports{{"s.bin", uzOk}, {"t.txt", uzOk}, {"t.txt", uzCrcError}}));
  EXPECT_EQ(summary.FirstFailure, uzCrcError);
  EXPECT_EQ(temp_.Tree("target"), (std::vector<std::string>{"s.bin", "t.txt"}));
  EXPECT_EQ(temp_.Read("target/s.bin"), streamed.data);
  EXPECT_EQ(temp_.Read("target/t.txt"), good.data);
}

// The archive is read through one handle for all its entries: an unreadable
// sector in the middle entry's data fails that entry alone, though the
// read-ahead of the entries before it runs into the sector, and the entries
// after it extract from the same handle.
TEST_F(ZipExtractTest, AnUnreadableSectorFailsItsEntryAloneInTheOneReadOfTheArchive) {
  std::vector<ZipEntryPlan> entries;
  for (uint32_t k = 0; k < 5; ++k)
    entries.push_back(StoredEntry("e" + std::to_string(k) + ".bin", NoiseBytes(9000, 80 + k)));
  const std::string archive = Archive(entries);
  const std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  Platform::Faults().unreadableAt = int64_t(offsets[2]) + 30 + 6 + 4000;
  TExtractSummary summary = ExtractAll(archive);
  Platform::ResetFaults();
  EXPECT_EQ(reports_, (Reports{{"e0.bin", uzOk},
                               {"e1.bin", uzOk},
                               {"e2.bin", uzReadError},
                               {"e3.bin", uzOk},
                               {"e4.bin", uzOk}}));
  EXPECT_EQ(summary.FirstFailure, uzReadError);
  EXPECT_EQ(temp_.Tree("target"),
            (std::vector<std::string>{"e0.bin", "e1.bin", "e3.bin", "e4.bin"}));
  for (int k : {0, 1, 3, 4})
    EXPECT_EQ(temp_.Read("target/e" + std::to_string(k) + ".bin"), entries[size_t(k)].data);
}

}  // namespace

namespace {

// A test extraction removes again the folders it made, and only those: a
// refused name that leads out of the target names no folder to remove.
TEST(MadeFoldersTest, RemovesTheFoldersUnderTheTargetAndNothingOutside) {
  TempFolder temp;
  for (const char* folder : {"victim", "t", "t\\a", "t\\a\\b", "t\\kept"})
    ASSERT_EQ(Platform::CreateFolder(temp.Engine(folder).c_str()), 0u) << folder;
  temp.Write("t/kept/file", TextBytes("still here"));
  TMadeFolders made;
  for (const char* name : {"a\\b\\x.txt", "..\\victim\\x.txt", "\\victim\\y.txt", "kept\\file", "a\\y.txt"})
    made.Note(name);
  // Each once, a folder before the folders inside it.
  EXPECT_EQ(made.Folders(), (std::vector<std::string>{"a\\", "a\\b\\", "kept\\"}));
  made.RemoveUnder(temp.Engine("t\\"));
  EXPECT_TRUE(temp.IsFolder("victim"));
  EXPECT_FALSE(temp.IsFolder("t/a"));
  EXPECT_TRUE(temp.Exists("t/kept/file"));  // a folder that is not empty stays
}

}  // namespace
