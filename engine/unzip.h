// The decompression engine's public surface: one-entry extraction and its results.
#pragma once

#include <cstdint>

namespace Platform {
class File;
}

// Extraction result codes, shared by UnzipEntry and every decoder.
constexpr int32_t uzBusy = -1;         // another extraction is in progress
constexpr int32_t uzOk = 0;            // extracted, CRC-32 matched (or a folder made)
constexpr int32_t uzCrcError = 1;      // CRC-32 of the written data differs
constexpr int32_t uzWriteError = 2;    // output cannot be created or written
constexpr int32_t uzReadError = 3;     // archive cannot be opened, data ends early
constexpr int32_t uzArchiveError = 4;  // bad local header or malformed data
constexpr int32_t uzAborted = 5;       // the user asked to stop
constexpr int32_t uzUnsupported = 6;   // compression method not decoded
constexpr int32_t uzEncrypted = 7;     // the entry is encrypted

// The largest size, and the largest local-header offset, that the engine
// takes: its sizes and offsets are 32-bit. An entry beyond them is
// uzUnsupported.
constexpr uint64_t kLargestEntryValue = 0xFFFFFFFFu;

// What an entry's central-directory record declares of its data (Zip64
// values resolved). It serves where the local header leaves the CRC-32 and
// sizes to a data descriptor: the stored data's length and the size the
// output must have are then known before the data is read, and the
// descriptor's CRC-32 must be the record's.
struct TDirectoryRecord {
  uint64_t Compressed;
  uint64_t Uncompressed;
  uint32_t Crc32;
};

// Extracts the entry whose local header starts at `HeaderOffset` of the archive
// into `OutName` (a full path; one ending in "\" names a folder). Paths are
// UTF-8; a character counts as its UTF-16 units, as Windows counts them. The
// entry is written under a scratch name in the same folder and takes
// `OutName` only once it has succeeded: a failure leaves an earlier file of
// that name as it was.
int32_t UnzipEntry(const char* ArchiveName,  // archive path
                   const char* OutName,      // file to create, at most 259 characters
                   uint16_t Attributes,      // set on success; bit 4 marks a folder
                   int32_t HeaderOffset,     // offset of the local header
                   uint16_t NotifyWindow,    // receives progress (WM_COMMAND); 0 = none
                   int16_t NotifyCode,       // wParam of the reports, or abort key
                   const TDirectoryRecord* Directory = nullptr);  // the entry's record

// UnzipEntry for an archive that the caller holds open (a run of entries of
// one archive, an extract-all): the entry is read through `Archive`, its
// handle and read-ahead, instead of opening the archive again, and
// `Archive` is handed back, still open, whatever the result. Every outcome is
// UnzipEntry's on the archive that `Archive` has open; an `Archive` that is not
// open fails as an archive that cannot be opened (uzReadError).
int32_t UnzipEntryFrom(Platform::File& Archive, const char* OutName, uint16_t Attributes,
                       int32_t HeaderOffset, uint16_t NotifyWindow, int16_t NotifyCode,
                       const TDirectoryRecord* Directory = nullptr);

// Bit k set when method k is decoded: the rows of the method table
// (engine/methods.h) that have a decoder.
uint32_t SupportedMethods();

// The text of a result code, for tools and messages ("uzOk", "uzCrcError", ...).
const char* ResultName(int32_t result);
