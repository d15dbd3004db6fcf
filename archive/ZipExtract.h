// Extract-all driver: every entry of an archive under a target folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Entry names with their local-header offsets, in directory order, duplicates kept.
using TZipEntryList = std::vector<std::pair<std::string, int32_t>>;

// Called once per entry with its name and its result (uzOk for a folder made,
// uzArchiveError for a name that would leave the target folder).
using TEntryReport = std::function<void(const std::string& name, int32_t result)>;

// How an extract-all ended: uzOk when every entry extracted, else the result
// and name of the first entry that failed.
struct TExtractSummary {
  int32_t FirstFailure;
  std::string FirstFailedName;
  int32_t Entries;
};

bool DirExists(const std::string& path);
// Creates the folder (ending in "\") and every missing parent; no result.
void ForceDirectoryPath(const std::string& path);
// Appends one item per central-directory entry; the list is not cleared.
void ListZipEntries(const std::string& ArchivePath, TZipEntryList& list);
// True when an entry name stays inside the folder it is extracted to: no
// ".." component, no leading separator, no drive and no ":" anywhere.
bool IsSafeEntryName(const std::string& name);
// Extracts every entry of the archive under TargetFolder (ending in "\"). An
// entry that ends aborted (uzAborted) ends the whole extraction there.
TExtractSummary ExtractAllFromZip(const std::string& ArchivePath, const std::string& TargetFolder,
                                  const TEntryReport& report = nullptr);
