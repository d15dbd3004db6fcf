// An entry as its central-directory record describes it, and whether its
// local header says the same.
#pragma once

#include <cstdint>
#include <string>

#include "archive/packdefs.h"
#include "engine/local_header.h"
#include "engine/unzip.h"

// What the directory record gives of an entry: what its extraction needs
// and what its local header must repeat.
struct TCentralEntry {
  std::string Name;          // as the walk decoded it ("\" separators)
  uint64_t HeaderOffset;
  TDirectoryRecord Record;   // sizes and CRC-32, for the fields the local header defers
  uint16_t Method;
  uint16_t Flags;
  uint16_t RawNameLength;
  std::string RawName;       // at most the bytes that the walk kept
};

TCentralEntry CentralEntryOf(const TZipSearchRec& record);

// True when the local header agrees with the directory record on every field
// that both hold and that changes what is extracted: the method, the flags
// that change how the data is read (encryption, the implode options), the
// CRC-32 and sizes wherever the local header declares them (a zero under
// flag bit 3 defers the field to the descriptor), and the name, byte for
// byte or as the same characters once each record's name is decoded by its
// own flag bit 11 and Unicode Path field.
bool RecordsAgree(const TLocalHeader& local, const TCentralEntry& central);
