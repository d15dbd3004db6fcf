// The test suite's ZIP writer.
#include "tests/support/zip_writer.h"

#include "tests/support/little_endian_writer.h"

namespace {

void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

struct Layout {
  Bytes bytes;
  std::vector<int32_t> offsets;
};

Layout Write(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options) {
  Layout layout;
  Bytes& out = layout.bytes;
  out = options.prefix;
  Bytes central;
  for (const auto& e : entries) {
    const Bytes& stored = e.compressed.empty() && e.method == 0 ? e.data : e.compressed;
    uint32_t crc = e.overrideCrc ? e.crc : ReferenceCrc32(e.data);
    uint16_t flags = uint16_t(e.flags | (e.descriptor != Descriptor::None ? 8 : 0));
    bool zeroLocal = e.descriptor != Descriptor::None && !e.sizesInLocalHeader;
    uint32_t offset = uint32_t(out.size());
    layout.offsets.push_back(int32_t(offset));

    Put32(out, 0x04034B50);  // local file header signature
    Put16(out, 20);          // version needed to extract
    Put16(out, flags);
    Put16(out, e.method);
    Put16(out, e.dosTime);
    Put16(out, e.dosDate);
    Put32(out, zeroLocal ? 0 : crc);
    Put32(out, zeroLocal ? 0 : uint32_t(stored.size()));
    Put32(out, zeroLocal ? 0 : uint32_t(e.data.size()));
    Put16(out, uint32_t(e.name.size()));
    Put16(out, uint32_t(e.localExtra.size()));
    PutText(out, e.name);
    out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
    out.insert(out.end(), stored.begin(), stored.end());
    if (e.descriptor == Descriptor::WithSignature) Put32(out, 0x08074B50);
    if (e.descriptor != Descriptor::None) {
      Put32(out, crc);
      Put32(out, uint32_t(stored.size()));
      Put32(out, uint32_t(e.data.size()));
    }

    Put32(central, 0x02014B50);  // central file header signature
    central.push_back(20);       // version made by: format version 2.0
    central.push_back(e.host);   // version made by: host system
    Put16(central, 20);
    Put16(central, flags);
    Put16(central, e.method);
    Put16(central, e.dosTime);
    Put16(central, e.dosDate);
    Put32(central, crc);
    Put32(central, uint32_t(stored.size()));
    Put32(central, uint32_t(e.data.size()));
    Put16(central, uint32_t(e.name.size()));
    Put16(central, uint32_t(e.centralExtra.size()));
    Put16(central, uint32_t(e.comment.size()));
    Put16(central, 0);                          // disk number start
    Put16(central, 0);                          // internal attributes
    Put32(central, e.externalAttributes);
    Put32(central, offset);
    PutText(central, e.name);
    central.insert(central.end(), e.centralExtra.begin(), e.centralExtra.end());
    PutText(central, e.comment);
  }
  uint32_t centralOffset = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054B50);  // end of central directory signature
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(entries.size()));
  Put16(out, uint32_t(entries.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, centralOffset);
  Put16(out, uint32_t(options.comment.size()));
  PutText(out, options.comment);
  return layout;
}

}  // namespace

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
