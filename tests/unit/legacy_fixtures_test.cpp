// Real archives of the legacy methods, written by other tools: every entry
// extracts through UnzipEntry with its stored CRC-32 and size, and matches
// the original files where the fixtures carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "engine/unzip.h"
#include "tests/support/decoder_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kNoFixtures = "peer fixtures not found (shared/fixtures/peers): skipped";

struct Entry {
  std::string name;
  uint16_t method;
  int32_t uncompressedSize;
  int32_t headerOffset;
};

std::vector<Entry> ListEntries(const std::string& archive) {
  std::vector<Entry> entries;
  TZipSearchRec record = {};
  for (int32_t r = FindFirstInZip(archive.c_str(), record); r == kZipEntryFound;
       r = FindNextInZip(record)) {
    std::string name = record.Name;
    if (!name.empty() && name.back() == '\\') continue;  // a folder entry
    entries.push_back({name, record.Method, int32_t(record.UncompressedSize), int32_t(record.HeaderOffset)});
  }
  CloseZipSearch(record);
  return entries;
}

// The fixtures' text originals were stored with LF line ends, while the
// archived texts have CR LF.
Bytes WithoutCr(const Bytes& text) {
  Bytes out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

std::string Extension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  return ext;
}

// The sharpcompress originals, matched by extension as its own tests do.
std::string OriginalFor(const std::string& name) {
  std::string ext = Extension(name);
  if (ext == ".exe") return "sharpcompress/Original/test.exe";
  if (ext == ".jpg") return "sharpcompress/Original/test.jpg";
  if (ext == ".txt") return "sharpcompress/Original/\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt";
  return "";
}

struct ArchiveCase {
  const char* path;
  size_t entries;
  bool hasOriginals;
};

const ArchiveCase kArchives[] = {
    {"commons-compress/SHRUNK.ZIP", 2, false},
    {"commons-compress/imploding-4Kdict-2trees.zip", 1, false},
    {"commons-compress/imploding-8Kdict-3trees.zip", 1, false},
    {"commons-compress/lorem-ipsum-implode.zip", 1, false},
    {"commons-compress/moby-imploded.zip", 135, false},
    {"commons-compress/moby.zip", 1, false},  // method 7: refused
    {"defacto2-archive/HWIMPODE.ZIP", 3, false},
    {"defacto2-archive/HWREDUCE.ZIP", 3, false},
    {"defacto2-archive/HWSHRINK.ZIP", 3, false},
    {"oldunzip/example-i.zip", 1, false},
    {"oldunzip/example-r.zip", 1, false},
    {"oldunzip/example-s.zip", 1, false},
    {"oldunzip/example.zip", 1, false},
    {"sharpcompress/Zip.implode.zip", 3, true},
    {"sharpcompress/Zip.reduce1.zip", 3, true},
    {"sharpcompress/Zip.reduce2.zip", 3, true},
    {"sharpcompress/Zip.reduce3.zip", 3, true},
    {"sharpcompress/Zip.reduce4.zip", 3, true},
    {"sharpcompress/Zip.shrink.zip", 3, true},
    {"zip2/legacy/implode.zip", 1, false},
    {"zip2/legacy/reduce.zip", 1, false},
    {"zip2/legacy/shrink.zip", 1, false},
};

TEST(LegacyFixtures, EveryEntryExtractsWithItsCrc) {
  if (FixturesDir().empty()) GTEST_SKIP() << kNoFixtures;
  for (const ArchiveCase& a : kArchives) {
    SCOPED_TRACE(a.path);
    std::string archive = FixtureEnginePath(a.path);
    std::vector<Entry> entries = ListEntries(archive);
    ASSERT_EQ(entries.size(), a.entries);
    TempFolder folder;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      SCOPED_TRACE(e.name);
      std::string out = "out" + std::to_string(i);
      int32_t result = UnzipEntry(archive.c_str(), folder.Engine(out).c_str(), 0, e.headerOffset, 0, 0);
      if (e.method == 7) {
        EXPECT_EQ(result, uzUnsupported);
        EXPECT_FALSE(folder.Exists(out));
        continue;
      }
      ASSERT_EQ(result, uzOk) << ResultName(result) << ", method " << e.method;
      Bytes bytes = folder.Read(out);
      EXPECT_EQ(bytes.size(), size_t(e.uncompressedSize));
      if (a.hasOriginals) {
        Bytes original = FixtureBytes(OriginalFor(e.name));
        ASSERT_FALSE(original.empty());
        EXPECT_TRUE((Extension(e.name) == ".txt" ? WithoutCr(bytes) : bytes) == original);
      }
    }
  }
}

// Raw streams without a ZIP around them; their flags or factor are not
// recorded, so exactly one of the candidates must give the expected output.
// The expected texts have LF line ends where the streams hold CR LF: the
// uncompressed size is the text's plus one byte per line.
TEST(LegacyFixtures, RawStreamsDecodeWithExactlyOneSetting) {
  if (FixturesDir().empty()) GTEST_SKIP() << kNoFixtures;
  struct Candidate {
    uint16_t method;
    uint16_t flags;
  };
  struct RawCase {
    const char* stream;
    const char* expected;
    std::vector<Candidate> candidates;
  };
  const RawCase cases[] = {
      {"zip2/legacy/implode_hamlet_256.bin", "zip2/legacy/implode_hamlet_256.out",
       {{6, 0}, {6, 2}, {6, 4}, {6, 6}}},
      {"zip2/legacy/reduce_hamlet_2048.bin", "zip2/legacy/implode_hamlet_2048.out",
       {{2, 0}, {3, 0}, {4, 0}, {5, 0}}},
  };
  TempFolder folder;
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.stream);
    Bytes stream = FixtureBytes(c.stream);
    Bytes expected = FixtureBytes(c.expected);
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(expected.empty());
    int matches = 0;
    for (const Candidate& k : c.candidates) {
      LegacyRun run;
      run.uncompSize = int32_t(expected.size() + size_t(std::count(expected.begin(), expected.end(), '\n')));
      run.flags = k.flags;
      LegacyOutcome out = RunLegacyDecoder(folder, k.method, stream, run);
      if (out.result == uzOk && WithoutCr(out.output) == expected) ++matches;
    }
    EXPECT_EQ(matches, 1);
  }
}

}  // namespace
