// Entries of real archives from other tools (the shared peer fixtures),
// repeated into one archive large enough to time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixtureEntry {
  std::string source;     // fixture archive, relative to the fixtures folder
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc32 = 0;
  uint32_t uncompressedSize = 0;
  std::vector<uint8_t> compressed;
};

// Every distinct entry whose method is in [firstMethod, lastMethod], from the
// fixture archives that the manifest lists with such a method.
std::vector<FixtureEntry> CollectFixtureEntries(int firstMethod, int lastMethod);

struct RepeatedArchive {
  bool ok = false;
  int files = 0;
  uint64_t bytes = 0;     // uncompressed bytes of all files
  int sources = 0;        // distinct fixture entries used
};

// Writes the entries again and again (as f000001, f000002, ...) until they
// hold at least `targetBytes` uncompressed.
RepeatedArchive WriteRepeatedArchive(const std::string& path,
                                     const std::vector<FixtureEntry>& entries,
                                     uint64_t targetBytes);
