// Real archives from other tools: the walk lists what their directories hold,
// every stored entry extracts with uzOk, and methods the engine does not
// decode are refused with uzUnsupported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/ZipRead.h"
#include "archive/entry_names.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<std::string>> ReadTsv(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// One central-directory entry as the fixtures' own lister recorded it.
struct ListedEntry {
  std::string name;
  uint16_t method;
  uint16_t flags;
  uint32_t crc;
  uint64_t size;  // uncompressed
};

struct Fixture {
  std::string path;     // relative to the fixtures folder, "/"-separated
  std::string verdict;  // what an independent tool said of it
  std::vector<ListedEntry> entries;
};

// Archives that an independent tool read without error, or refused only for
// their methods; the damaged ones are left to other tests.
std::vector<Fixture> ValidArchives(const fs::path& dir) {
  std::map<std::string, Fixture> byPath;
  for (const auto& row : ReadTsv(dir / "MANIFEST.tsv")) {
    if (row.size() < 11 || row[5] != "archive") continue;
    const std::string& verdict = row[10];
    if (verdict.rfind("OK", 0) != 0 && verdict.rfind("ERR: Unsupported Method x", 0) != 0 &&
        verdict.rfind("ERR: Wrong password x", 0) != 0)
      continue;
    if (verdict.find(';') != std::string::npos) continue;
    byPath[row[0]] = Fixture{row[0], verdict, {}};
  }
  for (const auto& row : ReadTsv(dir / "ENTRIES.tsv")) {
    auto it = byPath.find(row.at(0));
    if (it == byPath.end()) continue;
    it->second.entries.push_back(
        {row.at(2), uint16_t(std::stoul(row.at(3))), uint16_t(std::stoul(row.at(4), nullptr, 16)),
         uint32_t(std::stoul(row.at(7), nullptr, 16)), std::stoull(row.at(6))});
  }
  std::vector<Fixture> fixtures;
  for (auto& [path, fixture] : byPath) fixtures.push_back(std::move(fixture));
  return fixtures;
}

// The lister writes the bytes of a name that are not UTF-8 text as \xNN; the
// walk decodes the name (UTF-8 under flag bit 11, else code page 437), cuts
// it at its NUL and at 259 characters and turns "/" into "\".
std::string AsWalked(const std::string& listed, uint16_t flags) {
  std::string name;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed.compare(i, 2, "\\x") == 0 && i + 3 < listed.size() &&
        std::isxdigit(uint8_t(listed[i + 2])) && std::isxdigit(uint8_t(listed[i + 3]))) {
      name += char(std::stoi(listed.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      name += listed[i];
    }
  }
  name = DecodeEntryName(reinterpret_cast<const uint8_t*>(name.data()), name.size(), flags);
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

std::string EngineForm(const fs::path& native) { return Platform::EnginePath(native.string()); }

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// Valid archives that use what the engine leaves out by design (offsets that
// do not count from the file's start): what it gives for them instead, and why.
constexpr int32_t kAnyResult = 99;  // depends on the entry's size: not checked

struct KnownLimit {
  const char* path;
  int32_t walkFirst;      // the walk's first result
  int32_t storedResult;   // what a stored entry gives
  int32_t decodedResult;  // what an entry of another announced method gives
  const char* reason;
};

const KnownLimit kKnownLimits[] = {
    {"libarchive/test_read_format_zip_sfx", kZipNoEntry, uzOk, uzOk,
     "offsets count from the archive behind the 1024-byte stub, not from the file's start"},
};

const KnownLimit kNoLimit = {"", kZipEntryFound, uzOk, uzOk, ""};

// Archives whose comment holds a whole other archive: the lister took the
// end record of the one in the comment (with its offsets shifted), the walk
// takes the end record whose directory offset names a central record, the
// outer archive's, and lists its entries.
struct OtherReading {
  const char* path;
  std::vector<std::pair<std::string, uint64_t>> entries;  // name and size
};

const OtherReading kOtherReadings[] = {
    {"libzip/zip-in-archive-comment.zip", {{"test", 5}}},
    {"libzip/zip64-in-archive-comment.zip", {{"testfile.txt", 0}}},
};

// Archives whose records carry a Unicode Path field for a name stored in
// another code page: every entry's name as other tools list it (two of them
// agreed on each), which is the field's.
struct UnicodePathReading {
  const char* path;
  std::vector<std::string> names;
};

const UnicodePathReading kUnicodePathReadings[] = {
    {"commons-compress/COMPRESS-479.zip",
     {"\xC3\x96lf\xC3\xA4sser.txt", "\xE2\x82\xAC_for_Dollar.txt", "ascii.txt"}},
    {"commons-compress/utf8-winzip-test.zip",
     {"\xE2\x82\xAC_for_Dollar.txt", "\xC3\x96lf\xC3\xA4sser.txt", "ascii.txt"}},
    {"commons-compress/test-winzip.zip",
     {"doc.txt.gz", "doc2.txt", "\xC3\xA4\\", "\xC3\xA4\\\xC2\xB3zip.zip", "\xC3\xA4\\\xC3\xBC.txt"}},
    {"zip2/windows-7zip.zip", {"\xE4\xBD\xA0\xE5\xA5\xBD.txt"}},
};

const UnicodePathReading* FindUnicodePathReading(const std::string& path) {
  for (const auto& reading : kUnicodePathReadings)
    if (path == reading.path) return &reading;
  return nullptr;
}

const OtherReading* FindOtherReading(const std::string& path) {
  for (const auto& reading : kOtherReadings)
    if (path == reading.path) return &reading;
  return nullptr;
}

const KnownLimit& FindLimit(const std::string& path) {
  for (const auto& limit : kKnownLimits)
    if (path == limit.path) return limit;
  return kNoLimit;
}

class StoredFixturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FixturesDir();
    if (dir_.empty()) GTEST_SKIP() << "no peer fixtures at " ORVALIS_FIXTURES_DIR;
#ifndef _WIN32
    Platform::SetDriveRoot('Z', "/");  // the fixtures in engine form, as Wine shows them
#endif
    fixtures_ = ValidArchives(dir_);
    ASSERT_GT(fixtures_.size(), 300u);
  }
  std::string ArchivePath(const Fixture& f) const {
    return EngineForm(fs::path(dir_) / fs::path(f.path).make_preferred());
  }
  std::vector<TZipSearchRec> Walk(const std::string& archive, int32_t& first) {
    std::vector<TZipSearchRec> walked;
    TZipSearchRec record = {};
    first = FindFirstInZip(archive.c_str(), record);
    for (int32_t result = first; result == kZipEntryFound; result = FindNextInZip(record))
      walked.push_back(record);
    EXPECT_EQ(record.Buffer, nullptr);
    return walked;
  }

  ScopedTestHooks hooks_;
  TempFolder temp_;
  std::string dir_;
  std::vector<Fixture> fixtures_;
};

// The walk lists what an independent lister found in each directory.
TEST_F(StoredFixturesTest, WalkListsEveryDirectoryEntry) {
  for (const Fixture& f : fixtures_) {
    SCOPED_TRACE(f.path);
    const KnownLimit& limit = FindLimit(f.path);
    int32_t first = 0;
    std::vector<TZipSearchRec> walked = Walk(ArchivePath(f), first);
    if (const OtherReading* reading = FindOtherReading(f.path)) {
      ASSERT_EQ(walked.size(), reading->entries.size());
      for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(walked[i].Name, reading->entries[i].first) << i;
      continue;
    }
    if (limit.walkFirst != kZipEntryFound) {
      EXPECT_EQ(first, limit.walkFirst) << limit.reason;
      continue;
    }
    // No entries: kZipNoRoomForDirectory or kZipNoEntry, as the end record lies.
    EXPECT_EQ(first == kZipEntryFound, !f.entries.empty());
    ASSERT_EQ(walked.size(), f.entries.size());
    const UnicodePathReading* unicode = FindUnicodePathReading(f.path);
    if (unicode != nullptr) {
      ASSERT_EQ(walked.size(), unicode->names.size());
    }
    for (size_t i = 0; i < walked.size(); ++i) {
      const ListedEntry& e = f.entries[i];
      // Only a listing in ASCII (its other bytes escaped) gives the raw bytes.
      if (unicode != nullptr) {
        EXPECT_EQ(walked[i].Name, unicode->names[i]) << i;
      } else if (IsAscii(e.name)) {
        EXPECT_EQ(walked[i].Name, AsWalked(e.name, e.flags)) << i;
      }
      EXPECT_EQ(walked[i].Method, e.method) << i;
      EXPECT_EQ(walked[i].Flags, e.flags) << i;
      EXPECT_EQ(walked[i].Crc32, e.crc) << i;
    }
  }
}

// Stored entries extract and match their CRC-32 and size; methods outside
// SupportedMethods are refused exactly; encrypted entries are refused. The
// other announced methods (1-6, 8) give uzOk, or uzUnsupported while their
// decoder has not landed yet.
TEST_F(StoredFixturesTest, EveryEntryGivesTheResultItsMethodCallsFor) {
  const std::string out = temp_.Engine("out.bin");
  int stored = 0;
  for (const Fixture& f : fixtures_) {
    SCOPED_TRACE(f.path);
    const KnownLimit& limit = FindLimit(f.path);
    std::string archive = ArchivePath(f);
    int32_t first = 0;
    std::vector<TZipSearchRec> walked = Walk(archive, first);
    for (size_t i = 0; i < walked.size(); ++i) {
      const TZipSearchRec& r = walked[i];
      const std::string name = r.Name;
      if (!name.empty() && name.back() == '\\') continue;  // a folder
      SCOPED_TRACE(testing::Message() << "#" << i << " " << name << " method " << r.Method);
      // The record's sizes, as the extract-all driver hands them over.
      const TDirectoryRecord sizes = {r.CompressedSize, r.UncompressedSize, r.Crc32};
      int32_t result =
          UnzipEntry(archive.c_str(), out.c_str(), 0, int32_t(r.HeaderOffset), 0, 0, &sizes);
      EXPECT_FALSE(EngineBusy);
      bool announced = r.Method < 32 && (SupportedMethods() & (1u << r.Method)) != 0;
      if (!announced) {
        EXPECT_EQ(result, uzUnsupported);
      } else if (r.Flags & 1) {
        EXPECT_EQ(result, uzEncrypted);
      } else if (r.Method == 0) {
        ++stored;
        EXPECT_EQ(result, limit.storedResult) << limit.reason;
      } else if (limit.decodedResult != kAnyResult) {
        EXPECT_TRUE(result == limit.decodedResult || result == uzUnsupported)
            << ResultName(result) << " " << limit.reason;
      }
      EXPECT_EQ(temp_.Exists("out.bin"), result == uzOk);
      const OtherReading* reading = FindOtherReading(f.path);
      if (result == uzOk && (reading ? i < reading->entries.size() : i < f.entries.size())) {
        std::error_code ignored;
        EXPECT_EQ(fs::file_size(temp_.Native("out.bin"), ignored),
                  reading ? reading->entries[i].second : f.entries[i].size);
      }
      Platform::RemoveFile(out.c_str());
    }
  }
  EXPECT_GT(stored, 500);
}

}  // namespace
