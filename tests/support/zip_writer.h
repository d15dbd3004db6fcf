// The ZIP writer of the tests, the fuzz targets and the benchmark: entries
// with chosen methods, flags, descriptors, hosts and comments, written byte
// by byte from the application note's record layouts; whole archives in
// memory here, streamed to a file by ZipFileWriter (zip_file_writer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

enum class Descriptor { None, WithSignature, WithoutSignature };

// What the records say about an entry besides its CRC-32 and sizes.
struct ZipEntryHeader {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;         // bit 3 is added when `descriptor` is not None
  uint16_t dosTime = 0;
  uint16_t dosDate = 0x21;    // 1980-01-01
  uint16_t versionNeeded = 20;
  Descriptor descriptor = Descriptor::None;
  bool sizesInLocalHeader = true;  // with a descriptor: false writes zeros there
  uint8_t host = 0;           // "version made by" host: 0 MS-DOS, 3 Unix
  uint32_t externalAttributes = 0;
  std::string comment;
  Bytes localExtra;           // extra field of the local header
  Bytes centralExtra;         // extra field of the central-directory record
  // ZIP64: markers (0xFFFFFFFF) in the record's sizes (and the directory
  // record's offset), a Zip64 block holding the values put before the extra
  // field above; a local header with it gives 8-byte descriptor sizes.
  bool zip64Local = false;
  bool zip64Central = false;
  // A Unicode Path block for this UTF-8 name, added to both records' extra
  // fields (with the CRC-32 of `name`); empty: none.
  std::string unicodePath;
};

// The CRC-32 and sizes that the records carry.
struct ZipEntrySums {
  uint32_t crc = 0;
  uint64_t compressedSize = 0;    // beyond 32 bits only through the Zip64 blocks
  uint64_t uncompressedSize = 0;
};

struct ZipEntryPlan : ZipEntryHeader {
  Bytes data;                 // the uncompressed bytes (their CRC-32 goes in the headers)
  Bytes compressed;           // the bytes stored for the entry; `data` when empty and method 0
  bool overrideCrc = false;
  uint32_t crc = 0;
  // What the records claim instead of the true sizes (-1: the true ones);
  // beyond 32 bits only with zip64Local or zip64Central.
  int64_t declaredCompressedSize = -1;
  int64_t declaredUncompressedSize = -1;
};

struct ZipOptions {
  Bytes prefix;               // bytes before the first local header (an SFX stub)
  std::string comment;        // archive comment
  // A ZIP64 end record and its locator before the end record, whose fields
  // then hold markers only.
  bool zip64End = false;
};

// A stored entry named `name` holding `data`, every other field at its default.
ZipEntryPlan StoredEntry(const std::string& name, const Bytes& data);
uint32_t ReferenceCrc32(const Bytes& data);
Bytes BuildZip(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options = {});
// Offsets of the local headers that BuildZip wrote, for the same arguments.
std::vector<int32_t> LocalHeaderOffsets(const std::vector<ZipEntryPlan>& entries,
                                        const ZipOptions& options = {});
Bytes TextBytes(const std::string& text);
// Record mode: the records one by one, for writers that place them
// themselves. The local header ends with the name and its extra field; the
// descriptor is nothing when the header has none.
void PutLocalHeader(Bytes& out, const ZipEntryHeader& header, const ZipEntrySums& sums);
void PutDataDescriptor(Bytes& out, const ZipEntryHeader& header, const ZipEntrySums& sums);
void PutCentralRecord(Bytes& out, const ZipEntryHeader& header, const ZipEntrySums& sums,
                      uint32_t localHeaderOffset);
void PutEndRecord(Bytes& out, uint32_t entries, uint32_t centralSize, uint32_t centralOffset,
                  const std::string& comment);
// The ZIP64 end record, its locator and an end record of markers only; the
// ZIP64 record starts at `zip64EndOffset`, where `out` ends.
void PutZip64EndRecords(Bytes& out, uint64_t entries, uint64_t centralSize,
                        uint64_t centralOffset, uint64_t zip64EndOffset,
                        const std::string& comment);
// An extra-field block: id, size and data.
Bytes ExtraBlock(uint16_t id, const Bytes& data);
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
