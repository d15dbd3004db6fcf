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

// General-purpose flag bit 3: the CRC-32 and sizes follow the data, in a data
// descriptor (with or without its signature, "PK\7\8").
constexpr uint16_t kFlagDataDescriptor = 8;
// A 32-bit size of all ones: the real size lies in a Zip64 extra field,
// which this program does not read, so that the field declares no size.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
