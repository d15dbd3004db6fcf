// Entry headers and the oracle CRC-32 of the benchmark's archives.
#include "bench/archive_entry.h"

#include <zlib.h>

namespace {

constexpr uint16_t kDosTime = (12 << 11) | (30 << 5);               // 12:30:00
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (6 << 5) | 1;  // 2024-06-01
constexpr uint32_t kArchiveAttribute = 0x20;

}  // namespace

ZipEntryHeader BenchEntry(const std::string& name, uint16_t method, uint16_t flags) {
  ZipEntryHeader header;
  header.name = name;
  header.method = method;
  header.flags = flags;
  header.dosTime = kDosTime;
  header.dosDate = kDosDate;
  header.versionNeeded = (method == 8 || method == 6) ? 20 : 10;
  header.externalAttributes = kArchiveAttribute;
  return header;
}

uint32_t OracleCrc32(uint32_t crc, const void* data, size_t count) {
  return uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), count));
}
