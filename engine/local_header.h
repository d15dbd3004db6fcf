// An entry's local file header, read whole: its fields, its name and what its
// extra field changes (Zip64 sizes, a Unicode Path).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct TLocalHeader {
  uint16_t Flags;
  uint16_t Method;
  uint16_t DosTime;
  uint16_t DosDate;
  uint32_t Crc32;
  uint64_t CompressedSize;    // Zip64 markers resolved
  uint64_t UncompressedSize;
  // A Zip64 block is present: the data descriptor's sizes are 8 bytes each.
  bool Zip64;
  int64_t HeaderOffset;
  int64_t DataStart;          // the first byte after the name and extra field
  std::string Name;           // the name's bytes as stored
  std::string UnicodePath;    // the UTF-8 name of an applicable Unicode Path field, or empty
};

// Reads the local header at `offset` with its name and extra field, leaving
// the file positioned at the entry's data. False when the header cannot be
// read whole or has no local-header signature.
bool ReadLocalHeader(Platform::File& archive, int64_t offset, TLocalHeader& header);
