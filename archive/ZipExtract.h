// Extract-all driver: every entry of an archive under a target folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/unzip.h"

// Entry names with their local-header offsets, in directory order, duplicates kept.
using TZipEntryList = std::vector<std::pair<std::string, int32_t>>;

// Called once per entry with its name and its result (uzOk for a folder made,
// uzArchiveError for a name that would leave the target folder).
using TEntryReport = std::function<void(const std::string& name, int32_t result)>;

// How an extract-all ended: uzOk when the archive was read whole and every
// entry extracted; else the first failure found: the archive's own (with the
// archive's file name), or that of the first entry that failed.
struct TExtractSummary {
  int32_t FirstFailure;
  std::string FirstFailedName;
  int32_t Entries;
  // uzArchiveError when the path is not an archive or its directory ended
  // before the records and bytes that its end record declares; else uzOk.
  int32_t ArchiveResult;
  // True when an entry ended aborted and the extraction stopped there, whatever
  // failed before it.
  bool Aborted = false;
  // The system's code of the file operation that made the first failure a
  // uzWriteError (a full disk, a refused access); 0 when none is known.
  uint32_t FirstFailureCode = 0;
};

bool DirExists(const std::string& path);
// Creates the folder (ending in "\") and every missing parent; no result.
void ForceDirectoryPath(const std::string& path);
// Appends one item per central-directory entry; the list is not cleared.
void ListZipEntries(const std::string& ArchivePath, TZipEntryList& list);
// True for an entry name that the extraction makes a folder of: it ends in
// "\".
bool IsFolderName(const std::string& name);
// True when an entry name stays inside the folder it is extracted to: no
// ".." component, no leading separator, no drive and no ":" anywhere; and
// no component that Windows takes for a device (NUL, CON, COM1, ...); the
// rules are EntryNameFault's (archive/windows_names.h).
bool IsSafeEntryName(const std::string& name);
// True for a name component that Windows opens as a device whatever folder
// it is in: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (with the superscript digits
// 1-3 too), CONIN$, CONOUT$; in any case, with any extension, and with the
// trailing dots and spaces that Windows drops (DeviceOf's list).
bool IsDeviceName(const std::string& component);
// Extracts every entry of the archive under TargetFolder (ending in "\"). An
// entry that ends aborted (uzAborted) ends the whole extraction there.
TExtractSummary ExtractAllFromZip(const std::string& ArchivePath, const std::string& TargetFolder,
                                  const TEntryReport& report = nullptr);
