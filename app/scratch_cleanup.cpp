// The scratch files that an earlier, killed run left where the archive
// extracts: found in the archive's own folders, removed by their marks.
#include "app/scratch_cleanup.h"

#include <set>

#include "archive/ZipExtract.h"
#include "platform/platform.h"

void RemoveScratchLeftovers(const std::string& archivePath, const std::string& targetFolder) {
  TZipEntryList entries;
  ListZipEntries(archivePath, entries);
  std::set<std::string> folders = {targetFolder};
  for (const auto& entry : entries) {
    const std::string& name = entry.first;
    if (!IsSafeEntryName(name)) continue;  // never a folder outside the target
    // Every level, so that a folder entry's own folder and the folders of
    // deeper entries count alike.
    for (size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1))
      folders.insert(targetFolder + name.substr(0, cut + 1));
  }
  for (const std::string& folder : folders) Platform::RemoveScratchFiles(folder.c_str());
}
