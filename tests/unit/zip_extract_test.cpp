// ZipExtract: folder checks and creation, the entry list, and extract-all with
// folder entries, duplicates, failed entries and names that would escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/ZipExtract.h"
#include "engine/unzip.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

// Everything below a folder: files as "path", folders as "path/".
std::vector<std::string> Tree(const std::string& native) {
  namespace fs = std::filesystem;
  std::vector<std::string> items;
  for (const auto& item : fs::recursive_directory_iterator(native))
    items.push_back(fs::relative(item.path(), native).generic_string() +
                    (item.is_directory() ? "/" : ""));
  std::sort(items.begin(), items.end());
  return items;
}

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
    EXPECT_EQ(Tree(fresh.Native()), c.tree);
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
      Tree(temp_.Native("target")),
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
  EXPECT_EQ(Tree(temp_.Native("target")), (std::vector<std::string>{"x/", "x/y/", "z/"}));
}

TEST_F(ZipExtractTest, NonArchiveOnlyCreatesTheTargetFolder) {
  temp_.Write("text.zip", TextBytes("no archive here"));
  for (const char* name : {"text.zip", "missing.zip"}) {
    SCOPED_TRACE(name);
    TExtractSummary summary = ExtractAll(temp_.Engine(name));
    EXPECT_TRUE(temp_.IsFolder("target"));
    EXPECT_TRUE(Tree(temp_.Native("target")).empty());
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(summary.Entries, 0);
  }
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
  EXPECT_EQ(Tree(temp_.Native("target")), (std::vector<std::string>{"one.txt", "two.txt"}));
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

// The thread's quit request during an entry ends the whole extraction: that
// entry is aborted and removed, the later ones are not tried.
TEST_F(ZipExtractTest, QuitRequestStopsTheExtractionAtItsEntry) {
  int pumps = 0;
  Platform::TestHooks().drainMessages = [&] { ++pumps; };
  // One pump at each entry's set-up and one per 32 KB stored block: 5 for
  // the first entry; the seventh falls inside the second.
  Platform::TestHooks().quitPosted = [&] { return pumps >= 7; };
  TExtractSummary summary = ExtractAll(Archive({StoredEntry("one.bin", NoiseBytes(100000, 1)),
                                                StoredEntry("two.bin", NoiseBytes(100000, 2)),
                                                StoredEntry("three.bin", NoiseBytes(100000, 3))}));
  EXPECT_EQ(Tree(temp_.Native("target")), (std::vector<std::string>{"one.bin"}));
  EXPECT_EQ(reports_, (Reports{{"one.bin", uzOk}, {"two.bin", uzAborted}}));
  EXPECT_EQ(summary.FirstFailure, uzAborted);
  EXPECT_EQ(summary.FirstFailedName, "two.bin");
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
        Tree(fresh.Native()),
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
    for (const std::string& item : Tree(fresh.Native()))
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
                           ".. \\x", "a\\...\\b", "a/.. ./x"})
    EXPECT_FALSE(IsSafeEntryName(name)) << name;
}

}  // namespace
