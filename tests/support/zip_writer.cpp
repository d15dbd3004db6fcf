// The ZIP writer: whole archives in memory, and the records one by one.
#include "tests/support/zip_writer.h"

#include <algorithm>

#include "tests/support/little_endian_writer.h"

namespace {

void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

struct Layout {
  Bytes bytes;
  std::vector<int32_t> offsets;
};

uint16_t FlagsOf(const ZipEntryHeader& h) {
  return uint16_t(h.flags | (h.descriptor != Descriptor::None ? 8 : 0));
}

ZipEntrySums SumsOf(const ZipEntryPlan& e, const Bytes& stored) {
  ZipEntrySums sums;
  sums.crc = e.overrideCrc ? e.crc : ReferenceCrc32(e.data);
  sums.compressedSize =
      uint64_t(e.declaredCompressedSize >= 0 ? e.declaredCompressedSize : int64_t(stored.size()));
  sums.uncompressedSize = uint64_t(
      e.declaredUncompressedSize >= 0 ? e.declaredUncompressedSize : int64_t(e.data.size()));
  return sums;
}

void Put64(Bytes& out, uint64_t v) {
  Put32(out, uint32_t(v));
  Put32(out, uint32_t(v >> 32));
}

constexpr uint32_t kMarker = 0xFFFFFFFFu;

// The record's extra field: its Zip64 block with `values`, where the record
// has one, the Unicode Path block, then the field the header gives.
Bytes ExtraOf(const ZipEntryHeader& h, bool zip64, const std::vector<uint64_t>& values,
              const Bytes& given) {
  Bytes extra;
  if (zip64) {
    Bytes block;
    for (uint64_t v : values) Put64(block, v);
    extra = ExtraBlock(0x0001, block);
  }
  if (!h.unicodePath.empty()) {
    Bytes block = {1};
    Put32(block, ReferenceCrc32(TextBytes(h.name)));
    PutText(block, h.unicodePath);
    Bytes unicode = ExtraBlock(0x7075, block);
    extra.insert(extra.end(), unicode.begin(), unicode.end());
  }
  extra.insert(extra.end(), given.begin(), given.end());
  return extra;
}

Layout Write(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options) {
  Layout layout;
  Bytes& out = layout.bytes;
  out = options.prefix;
  Bytes central;
  for (const auto& e : entries) {
    const Bytes& stored = e.compressed.empty() && e.method == 0 ? e.data : e.compressed;
    ZipEntrySums sums = SumsOf(e, stored);
    uint32_t offset = uint32_t(out.size());
    layout.offsets.push_back(int32_t(offset));
    PutLocalHeader(out, e, sums);
    out.insert(out.end(), stored.begin(), stored.end());
    PutDataDescriptor(out, e, sums);
    PutCentralRecord(central, e, sums, offset);
  }
  uint32_t centralOffset = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  if (options.zip64End)
    PutZip64EndRecords(out, entries.size(), central.size(), centralOffset, out.size(),
                       options.comment);
  else
    PutEndRecord(out, uint32_t(entries.size()), uint32_t(central.size()), centralOffset,
                 options.comment);
  return layout;
}

}  // namespace

void PutLocalHeader(Bytes& out, const ZipEntryHeader& h, const ZipEntrySums& sums) {
  bool zeroLocal = h.descriptor != Descriptor::None && !h.sizesInLocalHeader;
  const uint64_t compressed = zeroLocal ? 0 : sums.compressedSize;
  const uint64_t uncompressed = zeroLocal ? 0 : sums.uncompressedSize;
  const Bytes extra = ExtraOf(h, h.zip64Local, {uncompressed, compressed}, h.localExtra);
  Put32(out, 0x04034B50);  // local file header signature
  Put16(out, h.zip64Local ? 45 : h.versionNeeded);
  Put16(out, FlagsOf(h));
  Put16(out, h.method);
  Put16(out, h.dosTime);
  Put16(out, h.dosDate);
  Put32(out, zeroLocal ? 0 : sums.crc);
  Put32(out, h.zip64Local ? kMarker : uint32_t(compressed));
  Put32(out, h.zip64Local ? kMarker : uint32_t(uncompressed));
  Put16(out, uint32_t(h.name.size()));
  Put16(out, uint32_t(extra.size()));
  PutText(out, h.name);
  out.insert(out.end(), extra.begin(), extra.end());
}

void PutDataDescriptor(Bytes& out, const ZipEntryHeader& h, const ZipEntrySums& sums) {
  if (h.descriptor == Descriptor::None) return;
  if (h.descriptor == Descriptor::WithSignature) Put32(out, 0x08074B50);
  Put32(out, sums.crc);
  if (h.zip64Local) {
    Put64(out, sums.compressedSize);
    Put64(out, sums.uncompressedSize);
  } else {
    Put32(out, uint32_t(sums.compressedSize));
    Put32(out, uint32_t(sums.uncompressedSize));
  }
}

void PutCentralRecord(Bytes& out, const ZipEntryHeader& h, const ZipEntrySums& sums,
                      uint32_t localHeaderOffset) {
  Put32(out, 0x02014B50);  // central file header signature
  out.push_back(20);       // version made by: format version 2.0
  out.push_back(h.host);   // version made by: host system
  Put16(out, h.versionNeeded);
  Put16(out, FlagsOf(h));
  Put16(out, h.method);
  Put16(out, h.dosTime);
  Put16(out, h.dosDate);
  const Bytes extra = ExtraOf(h, h.zip64Central,
                              {sums.uncompressedSize, sums.compressedSize, localHeaderOffset},
                              h.centralExtra);
  Put32(out, sums.crc);
  Put32(out, h.zip64Central ? kMarker : uint32_t(sums.compressedSize));
  Put32(out, h.zip64Central ? kMarker : uint32_t(sums.uncompressedSize));
  Put16(out, uint32_t(h.name.size()));
  Put16(out, uint32_t(extra.size()));
  Put16(out, uint32_t(h.comment.size()));
  Put16(out, 0);  // disk number start
  Put16(out, 0);  // internal attributes
  Put32(out, h.externalAttributes);
  Put32(out, h.zip64Central ? kMarker : localHeaderOffset);
  PutText(out, h.name);
  out.insert(out.end(), extra.begin(), extra.end());
  PutText(out, h.comment);
}

void PutEndRecord(Bytes& out, uint32_t entries, uint32_t centralSize, uint32_t centralOffset,
                  const std::string& comment) {
  Put32(out, 0x06054B50);  // end of central directory signature
  Put16(out, 0);           // number of this disk
  Put16(out, 0);           // disk where the central directory starts
  Put16(out, entries);     // records on this disk
  Put16(out, entries);     // records in all
  Put32(out, centralSize);
  Put32(out, centralOffset);
  Put16(out, uint32_t(comment.size()));
  PutText(out, comment);
}

void PutZip64EndRecords(Bytes& out, uint64_t entries, uint64_t centralSize,
                        uint64_t centralOffset, uint64_t zip64EndOffset,
                        const std::string& comment) {
  Put32(out, 0x06064B50);  // zip64 end of central directory signature
  Put64(out, 44);          // size of the record after this field
  Put16(out, 45);          // version made by
  Put16(out, 45);          // version needed to extract
  Put32(out, 0);           // number of this disk
  Put32(out, 0);           // disk where the central directory starts
  Put64(out, entries);     // records on this disk
  Put64(out, entries);     // records in all
  Put64(out, centralSize);
  Put64(out, centralOffset);
  Put32(out, 0x07064B50);  // zip64 end of central directory locator signature
  Put32(out, 0);           // disk of the zip64 end record
  Put64(out, zip64EndOffset);
  Put32(out, 1);           // disks in all
  Put32(out, 0x06054B50);  // end of central directory signature, its fields markers
  Put16(out, 0xFFFF);
  Put16(out, 0xFFFF);
  Put16(out, 0xFFFF);
  Put16(out, 0xFFFF);
  Put32(out, kMarker);
  Put32(out, kMarker);
  Put16(out, uint32_t(comment.size()));
  PutText(out, comment);
}

Bytes ExtraBlock(uint16_t id, const Bytes& data) {
  Bytes block(4 + data.size());
  block[0] = uint8_t(id);
  block[1] = uint8_t(id >> 8);
  block[2] = uint8_t(data.size());
  block[3] = uint8_t(data.size() >> 8);
  std::copy(data.begin(), data.end(), block.begin() + 4);
  return block;
}

ZipEntryPlan StoredEntry(const std::string& name, const Bytes& data) {
  ZipEntryPlan e;
  e.name = name;
  e.data = data;
  return e;
}

uint32_t ReferenceCrc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

Bytes BuildZip(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options) {
  return Write(entries, options).bytes;
}

std::vector<int32_t> LocalHeaderOffsets(const std::vector<ZipEntryPlan>& entries,
                                        const ZipOptions& options) {
  return Write(entries, options).offsets;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Poke16(Bytes& zip, size_t at, uint16_t value) {
  zip.at(at) = uint8_t(value);
  zip.at(at + 1) = uint8_t(value >> 8);
}

void Poke32(Bytes& zip, size_t at, uint32_t value) {
  Poke16(zip, at, uint16_t(value));
  Poke16(zip, at + 2, uint16_t(value >> 16));
}

size_t EndRecordPosition(const Bytes& zip) { return zip.size() - 22; }

std::vector<size_t> CentralRecordPositions(const Bytes& zip) {
  auto get16 = [&](size_t at) { return size_t(zip.at(at)) | size_t(zip.at(at + 1)) << 8; };
  size_t end = EndRecordPosition(zip);
  size_t at = get16(end + 16) | get16(end + 18) << 16;
  std::vector<size_t> positions;
  for (size_t i = 0; i < get16(end + 10); ++i) {
    positions.push_back(at);
    at += 46 + get16(at + 28) + get16(at + 30) + get16(at + 32);
  }
  return positions;
}

Bytes NoiseBytes(size_t count, uint32_t seed) {
  Bytes out(count);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 24);
  }
  return out;
}
