// Extra-field blocks: lookup, Zip64 values and the Unicode Path.
#include "engine/zip_extra.h"

#include "engine/crc32.h"
#include "engine/little_endian.h"
#include "engine/zip_records.h"

namespace {
constexpr uint8_t kUnicodePathVersion = 1;
constexpr uint32_t kUnicodePathHeader = 5;  // version byte and the name's CRC-32
}  // namespace

const uint8_t* FindExtraBlock(const uint8_t* extra, uint32_t length, uint16_t id,
                              uint16_t& blockSize) {
  uint32_t at = 0;
  while (length - at >= ExtraField::kHeaderSize) {
    const uint16_t blockId = Get16(extra + at);
    const uint16_t size = Get16(extra + at + 2);
    at += ExtraField::kHeaderSize;
    if (size > length - at) return nullptr;  // a block cut short ends the field
    if (blockId == id) {
      blockSize = size;
      return extra + at;
    }
    at += size;
  }
  return nullptr;
}

TZip64Fields ResolveZip64(const uint8_t* extra, uint32_t length, uint32_t uncompressed,
                          uint32_t compressed, const uint32_t* offset) {
  TZip64Fields fields = {uncompressed, compressed, offset != nullptr ? *offset : 0, false};
  uint16_t size = 0;
  const uint8_t* block = FindExtraBlock(extra, length, ExtraField::kZip64, size);
  if (block == nullptr) return fields;
  fields.HasZip64Block = true;
  uint32_t at = 0;
  auto resolve = [&](uint64_t& value, uint32_t field) {
    if (field != kZip64Marker || size - at < 8) return;
    value = Get64(block + at);
    at += 8;
  };
  resolve(fields.Uncompressed, uncompressed);
  resolve(fields.Compressed, compressed);
  if (offset != nullptr) resolve(fields.Offset, *offset);
  return fields;
}

std::string UnicodePathName(const uint8_t* extra, uint32_t length, const uint8_t* name,
                            uint32_t nameLength) {
  uint16_t size = 0;
  const uint8_t* block = FindExtraBlock(extra, length, ExtraField::kUnicodePath, size);
  if (block == nullptr || size < kUnicodePathHeader || block[0] != kUnicodePathVersion)
    return std::string();
  // The CRC-32 ties the field to the name it was written for: a tool that
  // renamed the entry without knowing the field left a stale one.
  if (Get32(block + 1) != ~Crc32Update(0xFFFFFFFFu, name, nameLength)) return std::string();
  return std::string(reinterpret_cast<const char*>(block + kUnicodePathHeader),
                     size - kUnicodePathHeader);
}
