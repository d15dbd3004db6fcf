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
  uint16_t Valid = 0;          // bytes of Bytes actually read
  uint8_t Bytes[kWindowedBufSize];
};

// One directory walk and its current entry.
struct TZipSearchRec {
  TZipWalkBuffer* Buffer;      // null when no walk is open
  uint16_t BufSize;            // whole directory (+4), or 64000 in windowed mode
  uint16_t BufPos;             // next record to decode
  uint32_t DateTime;           // MS-DOS date (high half) and time (low half)
  int32_t UncompressedSize;
  int32_t CompressedSize;
  int32_t HeaderOffset;        // local header of the entry
  uint32_t Crc32;
  char Name[kNameBufSize];     // UTF-8, "/" turned into "\"; a trailing "\" is a folder
  uint16_t Method;
  uint16_t Attributes;         // MS-DOS attribute byte, when made on MS-DOS
  uint16_t Flags;
};
