// Shared archive definitions: the state of one central-directory walk.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/utf8.h"

constexpr uint16_t kWindowedBufSize = 64000;  // marks a directory read in windows
// An entry name: at most 259 UTF-16 units in UTF-8, and its NUL.
constexpr size_t kNameBufSize = Platform::kMaxPathBytes + 1;

// What a walk's buffer holds. In windowed mode the open archive travels with
// the bytes, so that each refill reads on where the previous one stopped.
struct TZipWalkBuffer {
  Platform::File Archive;      // open only in windowed mode
  int64_t NextRead = 0;        // windowed mode: file offset of the byte after Bytes[Valid - 1]
  uint16_t Valid = 0;          // bytes of Bytes actually read
  uint8_t Bytes[kWindowedBufSize];
};

// What the end record declares about the directory, and how much of it a walk
// has listed so far: a walk that ends before the declared records and bytes
// has missed entries. Kept in the record, so it outlives the walk's buffer.
// A field of the end record that holds a ZIP64 marker is the ZIP64 end
// record's, where the archive has one.
struct TZipDirectoryTally {
  bool EndRecordFound;         // false: the walk could not start
  uint64_t DeclaredEntries;    // records in total, as the end record says
  uint64_t DeclaredSize;       // bytes of the directory, as the end record says
  uint64_t Offset;             // where the directory starts
  int64_t EndRecordEnd;        // offset just past the end record and its comment
  uint64_t ListedEntries;      // records decoded by the walk
  uint64_t ListedBytes;        // their bytes (fixed part, name, extra field, comment)
};

// One directory walk and its current entry.
struct TZipSearchRec {
  TZipWalkBuffer* Buffer;      // null when no walk is open
  uint16_t BufSize;            // whole directory (+4), or 64000 in windowed mode
  uint16_t BufPos;             // next record to decode
  uint32_t DateTime;           // MS-DOS date (high half) and time (low half)
  // Sizes and offset with the markers that the record's Zip64 field
  // resolves replaced by its values.
  uint64_t UncompressedSize;
  uint64_t CompressedSize;
  uint64_t HeaderOffset;       // local header of the entry
  uint32_t Crc32;
  char Name[kNameBufSize];     // UTF-8, "/" turned into "\"; a trailing "\" is a folder
  uint16_t RawNameLength;      // the name's length in the record
  uint8_t RawName[kNameBufSize];  // its bytes as stored, the first kNameBufSize - 1 of them
  uint16_t Method;
  uint16_t Attributes;         // MS-DOS attribute byte, when made on MS-DOS
  uint16_t Flags;
  TZipDirectoryTally Directory;  // set by FindFirstInZip, counted on by every record decoded
};
