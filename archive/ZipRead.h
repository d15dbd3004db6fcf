// Archive check and central-directory walk, in the manner of find-first/find-next.
#pragma once

#include <cstdint>

#include "archive/packdefs.h"

// True for a ZIP archive, or an executable with a ZIP archive appended.
bool IsZipArchive(const char* path);
// True when a local header follows the image that an "MZ" header describes.
bool IsSfxExecutable(const uint8_t first10[10], Platform::File& file);

// 0: an entry is in the record; 1: no valid first record; -1: cannot open,
// empty, no end record that fits the archive, or a failed seek or read; -2:
// the end record lies in the first 46 bytes, so no directory record can
// precede it.
int32_t FindFirstInZip(const char* path, TZipSearchRec& record);
// 0: the next entry; 1: end of the directory or a bad record; -2: no walk open.
int32_t FindNextInZip(TZipSearchRec& record);
// Releases the walk; nothing when none is open.
void CloseZipSearch(TZipSearchRec& record);
// Decodes the record at BufPos: 0, or 1 at the end or on a bad record.
int32_t ParseDirectoryEntry(TZipSearchRec& record);
// After a walk: true when it found the end record and listed at least the
// records and directory bytes that the end record declares. A walk that
// ended early (a damaged record, a failed read) has skipped entries.
bool WalkCoveredTheDirectory(const TZipSearchRec& record);
