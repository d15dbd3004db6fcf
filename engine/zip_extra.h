// The extra fields of ZIP records that change what a record says: Zip64
// extended information and the Unicode Path.
#pragma once

#include <cstdint>
#include <string>

// The data of the first extra-field block with `id`, or null when the extra
// field holds none whole. `extra` is the record's extra field, `length` bytes.
const uint8_t* FindExtraBlock(const uint8_t* extra, uint32_t length, uint16_t id,
                              uint16_t& blockSize);

// The values of a record whose 32-bit fields may hold kZip64Marker. Each
// marker is replaced by the next 8-byte value of the Zip64 block, in the
// application note's order (uncompressed size, compressed size, local-header
// offset); a marker that the block does not resolve (no block, or one too
// short) keeps its literal value. `offset` null: a local header, which has
// no offset field.
struct TZip64Fields {
  uint64_t Uncompressed;
  uint64_t Compressed;
  uint64_t Offset;
  bool HasZip64Block;  // the record carries a Zip64 block, resolving or not
};
TZip64Fields ResolveZip64(const uint8_t* extra, uint32_t length, uint32_t uncompressed,
                          uint32_t compressed, const uint32_t* offset);

// The UTF-8 name of a Unicode Path block that applies to `name` (version 1,
// and the CRC-32 of the record's name bytes), or empty when there is none.
std::string UnicodePathName(const uint8_t* extra, uint32_t length, const uint8_t* name,
                            uint32_t nameLength);
