// ZIP record layouts: signatures, fixed sizes and field offsets by the application note's names.
#pragma once

#include <cstdint>

// Every number in them is little-endian (engine/little_endian.h); the
// signature is the record's first four bytes.
namespace LocalFileHeader {
constexpr uint32_t kSignature = 0x04034B50u;  // "PK\3\4"
constexpr uint32_t kFixedSize = 30;           // then the file name and the extra field
constexpr uint32_t kGeneralPurposeFlags = 6;
constexpr uint32_t kCompressionMethod = 8;
constexpr uint32_t kLastModFileTime = 10;
constexpr uint32_t kLastModFileDate = 12;
constexpr uint32_t kCrc32 = 14;
constexpr uint32_t kCompressedSize = 18;
constexpr uint32_t kUncompressedSize = 22;
constexpr uint32_t kFileNameLength = 26;
constexpr uint32_t kExtraFieldLength = 28;
}  // namespace LocalFileHeader

namespace CentralFileHeader {
constexpr uint32_t kSignature = 0x02014B50u;  // "PK\1\2"
constexpr uint32_t kFixedSize = 46;  // then the file name, the extra field and the file comment
constexpr uint32_t kVersionMadeByHost = 5;  // the upper byte of "version made by": the host system
constexpr uint32_t kGeneralPurposeFlags = 8;
constexpr uint32_t kCompressionMethod = 10;
constexpr uint32_t kLastModFileTime = 12;
constexpr uint32_t kLastModFileDate = 14;
constexpr uint32_t kCrc32 = 16;
constexpr uint32_t kCompressedSize = 20;
constexpr uint32_t kUncompressedSize = 24;
constexpr uint32_t kFileNameLength = 28;
constexpr uint32_t kExtraFieldLength = 30;
constexpr uint32_t kFileCommentLength = 32;
constexpr uint32_t kExternalFileAttributes = 38;  // its low byte: the MS-DOS attributes
constexpr uint32_t kRelativeOffsetOfLocalHeader = 42;
}  // namespace CentralFileHeader

namespace EndOfCentralDirectory {
constexpr uint32_t kSignature = 0x06054B50u;  // "PK\5\6"
constexpr uint32_t kFixedSize = 22;           // then the .ZIP file comment
constexpr uint32_t kTotalEntries = 10;        // "total number of entries in the central directory"
constexpr uint32_t kSizeOfCentralDirectory = 12;
constexpr uint32_t kOffsetOfCentralDirectory = 16;
constexpr uint32_t kCommentLength = 20;
}  // namespace EndOfCentralDirectory

// The ZIP64 end of central directory record, which stands before the
// locator, itself right before the end record.
namespace Zip64EndOfCentralDirectory {
constexpr uint32_t kSignature = 0x06064B50u;  // "PK\6\6"
constexpr uint32_t kFixedSize = 56;           // then the extensible data sector
constexpr uint32_t kTotalEntries = 32;        // 8 bytes
constexpr uint32_t kSizeOfCentralDirectory = 40;  // 8 bytes
constexpr uint32_t kOffsetOfCentralDirectory = 48;  // 8 bytes
}  // namespace Zip64EndOfCentralDirectory

namespace Zip64EndLocator {
constexpr uint32_t kSignature = 0x07064B50u;  // "PK\6\7"
constexpr uint32_t kFixedSize = 20;
constexpr uint32_t kOffsetOfZip64End = 8;  // 8 bytes
}  // namespace Zip64EndLocator

namespace DataDescriptor {
constexpr uint32_t kSignature = 0x08074B50u;  // "PK\7\8", which writers may leave out
}  // namespace DataDescriptor

// Extra-field blocks: a 2-byte id and a 2-byte size, then the data.
namespace ExtraField {
constexpr uint32_t kHeaderSize = 4;
constexpr uint16_t kZip64 = 0x0001;        // Zip64 extended information
constexpr uint16_t kUnicodePath = 0x7075;  // Unicode Path: version, CRC-32 of the name, UTF-8 name
}  // namespace ExtraField

// General-purpose flag bit 3: the CRC-32 and sizes follow the data, in a data
// descriptor (with or without its signature, "PK\7\8").
constexpr uint16_t kFlagDataDescriptor = 8;
// A 32-bit size or offset of all ones: the real value lies in the record's
// Zip64 extra field; without one, the field means what it says.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
// A 16-bit entry count of all ones in the end record: the real count lies in
// the ZIP64 end record.
constexpr uint16_t kZip64EntriesMarker = 0xFFFFu;
