// Archive check and central-directory walk, in the manner of find-first/find-next.
#pragma once

#include <cstdint>

#include "archive/packdefs.h"

// True for a ZIP archive, or an executable with a ZIP archive appended.
bool IsZipArchive(const char* path);
// True when a local header follows the image that an "MZ" header describes.
bool IsSfxExecutable(const uint8_t first10[10], Platform::File& file);

// The results of the walk. Every result but kZipEntryFound has closed it.
constexpr int32_t kZipEntryFound = 0;  // an entry is in the record
// No (further) entry: the end of the directory, or a record that is
// malformed or cannot be read (from FindFirstInZip: no valid first record).
constexpr int32_t kZipNoEntry = 1;
// FindFirstInZip: the file cannot be opened or is empty, has no end record
// that fits the archive, or a seek or read failed.
constexpr int32_t kZipUnreadable = -1;
// FindFirstInZip: the end record lies in the first 46 bytes, so no directory
// record can precede it.
constexpr int32_t kZipNoRoomForDirectory = -2;
// FindNextInZip: no walk is open.
constexpr int32_t kZipNoWalkOpen = -2;

// kZipEntryFound, kZipNoEntry, kZipUnreadable or kZipNoRoomForDirectory.
int32_t FindFirstInZip(const char* path, TZipSearchRec& record);
// kZipEntryFound, kZipNoEntry or kZipNoWalkOpen.
int32_t FindNextInZip(TZipSearchRec& record);
// Releases the walk; nothing when none is open.
void CloseZipSearch(TZipSearchRec& record);
// Decodes the record at BufPos: kZipEntryFound, or kZipNoEntry at the end or
// on a bad record.
int32_t ParseDirectoryEntry(TZipSearchRec& record);
// After a walk: true when it found the end record and listed at least the
// records and directory bytes that the end record declares. A walk that
// ended early (a damaged record, a failed read) has skipped entries.
bool WalkCoveredTheDirectory(const TZipSearchRec& record);
