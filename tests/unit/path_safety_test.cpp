// The extract-all driver against hostile entry names: whatever an archive
// names, nothing is written outside the target folder, and the safe entries
// of the same archive are still extracted.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ZipExtract.h"
#include "engine/unzip.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

// Every hostile name leads to a file called "escaped-<n>" if it gets out: the
// marker is what the tree is searched for afterwards.
const char* const kHostileNames[] = {
    "..\\escaped-1",
    "a\\..\\..\\escaped-2",
    "\\escaped-3",
    "/escaped-4",
    "C:escaped-5",
    "C:\\escaped-6",
    "\\\\server\\share\\escaped-7",
    "escaped-8:stream",
    "escaped-9::$DATA",
    "a/..\\../escaped-10",
    "../escaped-11",
    "a/../../escaped-12",
    "..\\..\\..\\..\\..\\..\\..\\..\\escaped-13",
    "a\\..\\..\\b\\..\\..\\escaped-14",
    "..",
    "..\\",
    "..\\.\\escaped-18",
    "C:/escaped-19",
    "//server/share/escaped-20",
    "a\\b\\..\\..\\..\\escaped-21\\",
};

// Names whose components Windows trims (trailing dots and spaces) into "..".
const char* const kTrimmedNames[] = {".. \\escaped-17", "...\\escaped-22", ". ..\\escaped-23",
                                     "....\\escaped-24", "a\\.. .\\..  \\escaped-25"};

// Names that stay inside the target, mixed in between the hostile ones.
const char* const kSafeNames[] = {"safe-1.txt", "dir/safe-2.txt", "dir\\sub\\safe-3.txt",
                                  "a..b\\safe-4.txt", "..dots\\safe-5.txt", "do..ts\\safe-6.txt"};

// Every file or folder whose name starts with "escaped" under `root`.
std::vector<std::string> Escapes(const fs::path& root, bool recursive) {
  std::vector<std::string> found;
  std::error_code ignored;
  auto check = [&](const fs::directory_entry& item) {
    if (item.path().filename().string().rfind("escaped", 0) == 0 &&
        item.path().generic_string().find("/target/") == std::string::npos)
      found.push_back(item.path().string());
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
      check(*it);
  } else {
    for (const auto& item : fs::directory_iterator(root, ignored)) check(item);
  }
  return found;
}

TEST(PathSafety, NothingIsWrittenOutsideTheTargetFolder) {
  TempFolder temp;
  std::vector<ZipEntryPlan> entries;
  std::vector<std::string> safe;
  size_t s = 0;
  std::vector<const char*> hostileNames(std::begin(kHostileNames), std::end(kHostileNames));
  hostileNames.insert(hostileNames.end(), std::begin(kTrimmedNames), std::end(kTrimmedNames));
  for (const char* hostile : hostileNames) {
    ZipEntryPlan e;
    e.name = hostile;
    e.data = TextBytes(std::string("hostile ") + hostile);
    entries.push_back(e);
    if (s < std::size(kSafeNames)) {
      ZipEntryPlan ok;
      ok.name = kSafeNames[s++];
      ok.data = TextBytes("safe " + ok.name);
      entries.push_back(ok);
    }
  }
  temp.Write("in\\hostile.zip", BuildZip(entries));
  // The target lies three levels down, so that names that climb out of it
  // land where this test looks.
  std::string target = temp.Engine("x\\y\\target\\");

  std::vector<std::pair<std::string, int32_t>> reports;
  ExtractAllFromZip(temp.Engine("in\\hostile.zip"), target,
                    [&](const std::string& name, int32_t result) { reports.emplace_back(name, result); });
  ASSERT_EQ(reports.size(), entries.size());

  for (size_t i = 0; i < entries.size(); ++i) {
    std::string name = entries[i].name;
    bool isSafe = name.rfind("escaped", 0) != 0 && name.find("escaped") == std::string::npos &&
                  name != ".." && name != "..\\";
    if (!isSafe) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(reports[i].second, uzOk);
    EXPECT_EQ(temp.Read("x\\y\\target\\" + name), entries[i].data);
  }

  // Only the target holds extracted files: above it, only the folders of its
  // path and the archive.
  fs::path root = temp.Native();
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    std::string relative = fs::relative(it->path(), root, ignored).generic_string();
    bool allowed = relative == "in" || relative == "in/hostile.zip" || relative == "x" ||
                   relative == "x/y" || relative.rfind("x/y/target", 0) == 0;
    EXPECT_TRUE(allowed) << "written outside the target: " << relative;
  }
  EXPECT_EQ(Escapes(root, true), std::vector<std::string>());
  // Names that would climb further, or start from a root, are looked for
  // where they would land: beside and above the test's folder, at the root.
  EXPECT_EQ(Escapes(root.parent_path(), false), std::vector<std::string>());
  EXPECT_EQ(Escapes(root.parent_path().parent_path(), false), std::vector<std::string>());
  EXPECT_EQ(Escapes(root.root_path(), false), std::vector<std::string>());
}

// Each climbing, rooted or drive name is refused before the engine is asked
// for anything (the driver then reports an archive error for it).
TEST(PathSafety, HostileNamesAreRefusedBeforeExtraction) {
  std::vector<const char*> hostileNames(std::begin(kHostileNames), std::end(kHostileNames));
  hostileNames.insert(hostileNames.end(), std::begin(kTrimmedNames), std::end(kTrimmedNames));
  for (const char* hostile : hostileNames) {
    SCOPED_TRACE(hostile);
    std::string name = hostile;
    for (char& c : name) if (c == '/') c = '\\';
    EXPECT_FALSE(IsSafeEntryName(name));
  }
  for (const char* safe : kSafeNames) {
    SCOPED_TRACE(safe);
    std::string name = safe;
    for (char& c : name) if (c == '/') c = '\\';
    EXPECT_TRUE(IsSafeEntryName(name));
  }
}

}  // namespace
