// Fixture collection: the manifest names the archives, the engine's own
// directory walk lists their entries, and the raw compressed bytes are copied.
#include "bench/fixture_archives.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "archive/ZipRead.h"
#include "bench/archive_entry.h"
#include "platform/platform.h"
#include "tests/support/fixtures.h"

namespace {

constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kImplodeFlags = 6;  // bit 1: 8K dictionary, bit 2: three trees

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool ListsMethodIn(const std::string& methods, int first, int last) {
  std::stringstream in(methods);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) {
      int m = std::atoi(item.c_str());
      if (m >= first && m <= last) return true;
    }
  return false;
}

bool ReadAt(const std::string& path, uint64_t offset, uint32_t count, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  out.resize(count);
  in.seekg(std::streamoff(offset));
  in.read(reinterpret_cast<char*>(out.data()), count);
  return bool(in);
}

}  // namespace

std::vector<FixtureEntry> CollectFixtureEntries(int firstMethod, int lastMethod) {
  std::vector<FixtureEntry> entries;
  std::string folder = FixturesDir();
  if (folder.empty()) return entries;
  std::ifstream manifest(folder + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // header: path, ..., kind (6), ..., methods (10)
  std::set<std::tuple<int, uint32_t, uint32_t>> seen;
  while (std::getline(manifest, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 10 || f[5] != "archive" || !ListsMethodIn(f[9], firstMethod, lastMethod))
      continue;
    std::string path = folder + "/" + f[0];
    TZipSearchRec record = {};
    for (int32_t r = FindFirstInZip(Platform::EnginePath(path).c_str(), record); r == 0;
         r = FindNextInZip(record)) {
      if (record.Method < firstMethod || record.Method > lastMethod) continue;
      if ((record.Flags & kFlagEncrypted) || record.UncompressedSize <= 0) continue;
      if (!seen.insert({record.Method, record.Crc32, uint32_t(record.CompressedSize)}).second)
        continue;
      std::vector<uint8_t> header;
      if (!ReadAt(path, uint32_t(record.HeaderOffset), 30, header)) continue;
      uint32_t skip = 30u + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
      FixtureEntry entry;
      entry.source = f[0];
      entry.method = record.Method;
      entry.flags = record.Flags & kImplodeFlags;
      entry.crc32 = record.Crc32;
      entry.uncompressedSize = uint32_t(record.UncompressedSize);
      if (!ReadAt(path, uint64_t(uint32_t(record.HeaderOffset)) + skip,
                  uint32_t(record.CompressedSize), entry.compressed))
        continue;
      entries.push_back(std::move(entry));
    }
    CloseZipSearch(record);
  }
  return entries;
}

RepeatedArchive WriteRepeatedArchive(const std::string& path,
                                     const std::vector<FixtureEntry>& entries,
                                     uint64_t targetBytes) {
  RepeatedArchive result;
  result.sources = int(entries.size());
  if (entries.empty()) return result;
  ZipFileWriter zip;
  if (!zip.Create(path)) return result;
  while (result.bytes < targetBytes && result.files < 60000) {
    for (const FixtureEntry& entry : entries) {
      char name[32];
      std::snprintf(name, sizeof name, "f%06d", result.files + 1);
      const ZipEntrySums sums{entry.crc32, uint32_t(entry.compressed.size()),
                              entry.uncompressedSize};
      zip.Add(BenchEntry(name, entry.method, entry.flags), sums, entry.compressed.data());
      ++result.files;
      result.bytes += entry.uncompressedSize;
    }
  }
  result.ok = zip.Close();
  return result;
}
