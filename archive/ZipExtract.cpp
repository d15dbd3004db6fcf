// Extract-all driver: lists the archive, makes its folders, extracts its files.
#include "archive/ZipExtract.h"

#include <algorithm>
#include <cstdint>

#include "archive/ZipRead.h"
#include "archive/entry_agreement.h"
#include "archive/entry_spans.h"
#include "archive/windows_names.h"
#include "engine/unzip.h"
#include "platform/platform.h"

bool DirExists(const std::string& path) {
  uint32_t attributes = 0;
  return Platform::GetAttributes(path.c_str(), attributes) == 0 &&
         (attributes & Platform::AttributeDirectory) != 0;
}

void ForceDirectoryPath(const std::string& path) {
  if (path.empty()) return;
  std::string folder = path.substr(0, path.size() - 1);
  if (folder.size() < 3 || DirExists(folder)) return;  // a bare drive is never created
  size_t cut = folder.find_last_of("\\:");
  std::string parent = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  if (parent == folder) return;
  ForceDirectoryPath(parent);
  Platform::CreateFolder(folder.c_str());
}

namespace {

// What a listing found: the entries, and where the directory and its end
// record lie in the archive.
struct TListing {
  std::vector<TCentralEntry> Entries;
  TEntrySpan Directory = {0, 0};
  bool Whole = false;  // an archive whose directory was walked as far as it declares
};

TListing ListArchive(const std::string& ArchivePath) {
  TListing listing;
  TZipSearchRec record = {};
  const bool startsAsArchive = IsZipArchive(ArchivePath.c_str());
  int32_t result = FindFirstInZip(ArchivePath.c_str(), record);
  if (!startsAsArchive) {
    // No local header where an archive starts: nothing is listed. Only an
    // archive without entries (its end record alone) is whole all the same.
    CloseZipSearch(record);
    listing.Whole = result != kZipEntryFound && record.Directory.DeclaredEntries == 0 &&
                    WalkCoveredTheDirectory(record);
    return listing;
  }
  for (; result == kZipEntryFound; result = FindNextInZip(record))
    listing.Entries.push_back(CentralEntryOf(record));
  CloseZipSearch(record);
  listing.Whole = WalkCoveredTheDirectory(record);
  listing.Directory = {int64_t(record.Directory.Offset), record.Directory.EndRecordEnd};
  return listing;
}

// What the records of each file entry say before it is extracted: uzOk, or
// the result the entry gets without being extracted. uzArchiveError where
// its bytes in the archive overlap another file entry's or the directory's
// (40 directory records naming one large entry, say, would write the same
// data over and over) or where its local header and its directory record
// disagree; uzUnsupported for a size of 4 GiB or more, or a local header
// past 4 GiB. Nothing is refused when the archive could not be opened: each
// entry then fails on its own.
std::vector<int32_t> CheckRecords(Platform::File& archive, const TListing& listing) {
  std::vector<int32_t> verdicts(listing.Entries.size(), uzOk);
  if (listing.Entries.empty() || !archive.IsOpen()) return verdicts;
  std::vector<TEntrySpan> spans;
  std::vector<size_t> files;  // folder entries read no data: they take no part
  for (size_t i = 0; i < listing.Entries.size(); ++i) {
    const TCentralEntry& e = listing.Entries[i];
    if (IsFolderName(e.Name)) continue;
    files.push_back(i);
    TLocalHeader local;
    const bool beyondReach = e.HeaderOffset > kLargestEntryValue;
    const bool readable = !beyondReach && ReadLocalHeader(archive, int64_t(e.HeaderOffset), local);
    spans.push_back(LocalSpan(readable ? &local : nullptr, e.HeaderOffset, e.Record.Compressed));
    if (beyondReach || e.Record.Compressed > kLargestEntryValue ||
        e.Record.Uncompressed > kLargestEntryValue)
      verdicts[i] = uzUnsupported;
    else if (readable && !RecordsAgree(local, e))
      verdicts[i] = uzArchiveError;
  }
  // An entry too large for the engine is told so, whatever its span meets.
  std::vector<bool> overlapping = FindOverlaps(spans, listing.Directory);
  for (size_t k = 0; k < files.size(); ++k)
    if (overlapping[k] && verdicts[files[k]] == uzOk) verdicts[files[k]] = uzArchiveError;
  return verdicts;
}

// The archive's own name, for a failure of the archive as a whole.
std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void ListZipEntries(const std::string& ArchivePath, TZipEntryList& list) {
  for (const TCentralEntry& e : ListArchive(ArchivePath).Entries)
    list.emplace_back(e.Name, int32_t(uint32_t(e.HeaderOffset)));
}

bool IsDeviceName(const std::string& component) { return !DeviceOf(component).empty(); }

bool IsFolderName(const std::string& name) { return !name.empty() && name.back() == '\\'; }

bool IsSafeEntryName(const std::string& name) {
  return EntryNameFault(name) == TEntryNameFault::None;
}

TExtractSummary ExtractAllFromZip(const std::string& ArchivePath, const std::string& TargetFolder,
                                  const TEntryReport& report) {
  TExtractSummary summary{uzOk, std::string(), 0, uzOk};
  ForceDirectoryPath(TargetFolder);
  const TListing listing = ListArchive(ArchivePath);
  // Not an archive, or a directory that ended before what its end record
  // declares: entries are missing, whatever the ones listed give.
  if (!listing.Whole) {
    summary.ArchiveResult = summary.FirstFailure = uzArchiveError;
    summary.FirstFailedName = FileNameOf(ArchivePath);
  }
  // Opened once for the overlap check and every entry: each entry would
  // otherwise open it again and start its read-ahead afresh. Where it cannot
  // be opened now, each entry tries for itself, as UnzipEntry does.
  Platform::File archive;
  if (!listing.Entries.empty()) archive.OpenRead(ArchivePath.c_str());
  const std::vector<int32_t> verdicts = CheckRecords(archive, listing);
  for (size_t i = 0; i < listing.Entries.size(); ++i) {
    const TCentralEntry& entry = listing.Entries[i];
    int32_t result = uzOk;
    std::string outPath = TargetFolder + entry.Name;
    const int32_t headerOffset = int32_t(uint32_t(entry.HeaderOffset));
    Platform::ClearLastWriteFailure();
    if (!IsSafeEntryName(entry.Name)) {
      result = uzArchiveError;  // nothing is written for it
    } else if (verdicts[i] != uzOk) {
      result = verdicts[i];
    } else if (IsFolderName(outPath)) {
      ForceDirectoryPath(outPath);
      if (!DirExists(outPath)) result = uzWriteError;
    } else {
      result = archive.IsOpen()
                   ? UnzipEntryFrom(archive, outPath.c_str(), 0, headerOffset, 0, 0,
                                    &entry.Record)
                   : UnzipEntry(ArchivePath.c_str(), outPath.c_str(), 0, headerOffset, 0, 0,
                                &entry.Record);
    }
    ++summary.Entries;
    if (result != uzOk && summary.FirstFailure == uzOk) {
      summary.FirstFailure = result;
      summary.FirstFailedName = entry.Name;
      if (result == uzWriteError) summary.FirstFailureCode = Platform::LastWriteFailure();
    }
    if (report) report(entry.Name, result);
    // An abort is a request to stop everything, not a fault of one entry.
    if (result == uzAborted) {
      summary.Aborted = true;
      break;
    }
  }
  return summary;
}
