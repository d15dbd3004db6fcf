// Extract-all driver: lists the archive, makes its folders, extracts its files.
#include "archive/ZipExtract.h"

#include "archive/ZipRead.h"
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

void ListZipEntries(const std::string& ArchivePath, TZipEntryList& list) {
  if (!IsZipArchive(ArchivePath.c_str())) return;
  TZipSearchRec record = {};
  for (int32_t result = FindFirstInZip(ArchivePath.c_str(), record); result == 0;
       result = FindNextInZip(record))
    list.emplace_back(record.Name, record.HeaderOffset);
  CloseZipSearch(record);
}

namespace {

// Windows drops trailing dots and spaces from a path component, so ".. " and
// "..." lead to the parent folder as surely as "..".
bool IsParentReference(const std::string& component) {
  if (component.find("..") == std::string::npos) return false;
  return component.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
  // Windows takes "/" as a separator too, so both split the components.
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (IsParentReference(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

TExtractSummary ExtractAllFromZip(const std::string& ArchivePath, const std::string& TargetFolder,
                                  const TEntryReport& report) {
  TExtractSummary summary{uzOk, std::string(), 0};
  TZipEntryList entries;
  ForceDirectoryPath(TargetFolder);
  ListZipEntries(ArchivePath, entries);
  for (const auto& [name, headerOffset] : entries) {
    int32_t result = uzOk;
    std::string outPath = TargetFolder + name;
    if (!IsSafeEntryName(name))
      result = uzArchiveError;  // nothing is written for it
    else if (outPath.back() == '\\')
      ForceDirectoryPath(outPath);
    else
      result = UnzipEntry(ArchivePath.c_str(), outPath.c_str(), 0, headerOffset, 0, 0);
    ++summary.Entries;
    if (result != uzOk && summary.FirstFailure == uzOk) {
      summary.FirstFailure = result;
      summary.FirstFailedName = name;
    }
    if (report) report(name, result);
    // An abort is a request to stop everything, not a fault of one entry.
    if (result == uzAborted) break;
  }
  return summary;
}
