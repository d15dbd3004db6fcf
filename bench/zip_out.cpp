// ZIP records written field by field in the application note's layout.
#include "bench/zip_out.h"

#include <zlib.h>

#include "tests/support/little_endian_writer.h"

namespace {

constexpr uint16_t kDosTime = (12 << 11) | (30 << 5);           // 12:30:00
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (6 << 5) | 1;  // 2024-06-01

// "Version needed to extract": 2.0 for deflate and implode, 1.0 for the rest.
uint16_t VersionNeeded(uint16_t method) { return (method == 8 || method == 6) ? 20 : 10; }

// The fields that the local and the central record share, in their order:
// from the version needed to extract to the name length.
void PutEntryFields(std::vector<uint8_t>& out, const ZipOutEntry& entry) {
  Put16(out, VersionNeeded(entry.method));
  Put16(out, entry.flags);
  Put16(out, entry.method);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, entry.crc32);
  Put32(out, entry.compressedSize);
  Put32(out, entry.uncompressedSize);
  Put16(out, uint16_t(entry.name.size()));
}

}  // namespace

uint32_t OracleCrc32(uint32_t crc, const void* data, size_t count) {
  return uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), count));
}

ZipOut::~ZipOut() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ZipOut::Create(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  offset_ = 0;
  failed_ = file_ == nullptr;
  return !failed_;
}

void ZipOut::Put(const void* data, size_t count) {
  if (failed_ || count == 0) return;
  if (std::fwrite(data, 1, count, file_) != count) failed_ = true;
  offset_ += count;
}

void ZipOut::Add(const ZipOutEntry& entry, const Producer& produce) {
  if (offset_ > 0xFFFFFFFFu) failed_ = true;
  entries_.emplace_back(entry, uint32_t(offset_));
  std::vector<uint8_t> h;
  Put32(h, 0x04034B50);  // local file header signature
  PutEntryFields(h, entry);
  Put16(h, 0);  // extra field length
  h.insert(h.end(), entry.name.begin(), entry.name.end());
  Put(h.data(), h.size());
  uint64_t start = offset_;
  produce([this](const void* data, size_t count) { Put(data, count); });
  if (offset_ - start != entry.compressedSize) failed_ = true;
}

void ZipOut::Add(const ZipOutEntry& entry, const void* data) {
  Add(entry, [&](const std::function<void(const void*, size_t)>& write) {
    write(data, entry.compressedSize);
  });
}

bool ZipOut::Close() {
  if (file_ == nullptr) return false;
  uint64_t directoryStart = offset_;
  for (const auto& [entry, headerOffset] : entries_) {
    std::vector<uint8_t> c;
    Put32(c, 0x02014B50);  // central file header signature
    Put16(c, 20);          // version made by: MS-DOS, 2.0
    PutEntryFields(c, entry);
    Put16(c, 0);     // extra field length
    Put16(c, 0);     // file comment length
    Put16(c, 0);     // disk number start
    Put16(c, 0);     // internal file attributes
    Put32(c, 0x20);  // external attributes: MS-DOS "archive"
    Put32(c, headerOffset);
    c.insert(c.end(), entry.name.begin(), entry.name.end());
    Put(c.data(), c.size());
  }
  std::vector<uint8_t> e;
  Put32(e, 0x06054B50);  // end of central directory signature
  Put16(e, 0);
  Put16(e, 0);
  Put16(e, uint16_t(entries_.size()));
  Put16(e, uint16_t(entries_.size()));
  Put32(e, uint32_t(offset_ - directoryStart));
  Put32(e, uint32_t(directoryStart));
  Put16(e, 0);  // comment length
  Put(e.data(), e.size());
  if (entries_.size() > 0xFFFF || offset_ > 0xFFFFFFFFu) failed_ = true;
  bool closed = std::fclose(file_) == 0;  // closed whether or not a write failed
  file_ = nullptr;
  return closed && !failed_;
}
