// A compact ZIP writer of the test suite's own: entries with chosen methods,
// flags, descriptors, hosts and comments, written byte by byte from the
// application note's record layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

enum class Descriptor { None, WithSignature, WithoutSignature };

struct ZipEntryPlan {
  std::string name;
  Bytes data;                 // the uncompressed bytes (their CRC-32 goes in the headers)
  Bytes compressed;           // the bytes stored for the entry; `data` when empty and method 0
  uint16_t method = 0;
  uint16_t flags = 0;         // bit 3 is added when `descriptor` is not None
  uint16_t dosTime = 0;
  uint16_t dosDate = 0x21;    // 1980-01-01
  Descriptor descriptor = Descriptor::None;
  bool sizesInLocalHeader = true;  // with a descriptor: false writes zeros there
  uint8_t host = 0;           // "version made by" host: 0 MS-DOS, 3 Unix
  uint32_t externalAttributes = 0;
  std::string comment;
  Bytes localExtra;           // extra field of the local header
  Bytes centralExtra;         // extra field of the central-directory record
  bool overrideCrc = false;
  uint32_t crc = 0;
};

struct ZipOptions {
  Bytes prefix;               // bytes before the first local header (an SFX stub)
  std::string comment;        // archive comment
};

// A stored entry named `name` holding `data`, every other field at its default.
ZipEntryPlan StoredEntry(const std::string& name, const Bytes& data);
uint32_t ReferenceCrc32(const Bytes& data);
Bytes BuildZip(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options = {});
// Offsets of the local headers that BuildZip wrote, for the same arguments.
std::vector<int32_t> LocalHeaderOffsets(const std::vector<ZipEntryPlan>& entries,
                                        const ZipOptions& options = {});
Bytes TextBytes(const std::string& text);
// Raw-bytes mode: overwrite a little-endian field of a built archive, for the
// damaged records that no option above describes.
void Poke16(Bytes& zip, size_t at, uint16_t value);
void Poke32(Bytes& zip, size_t at, uint32_t value);
// Where the central-directory records of a built archive start (read from
// its last 22 bytes: an archive without a comment), and where its end record is.
std::vector<size_t> CentralRecordPositions(const Bytes& zip);
size_t EndRecordPosition(const Bytes& zip);
// Deterministic pseudo-random bytes.
Bytes NoiseBytes(size_t count, uint32_t seed);
