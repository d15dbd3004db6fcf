// The scratch files that an earlier, killed run left where the archive
// extracts: found in the archive's own folders, removed by their marks.
#include "app/scratch_cleanup.h"

#include "archive/ZipExtract.h"
#include "archive/made_folders.h"
#include "platform/platform.h"

void RemoveScratchLeftovers(const std::string& archivePath, const std::string& targetFolder) {
  TZipEntryList entries;
  ListZipEntries(archivePath, entries);
  TMadeFolders folders;
  for (const auto& entry : entries) folders.Note(entry.first);
  Platform::RemoveScratchFiles(targetFolder.c_str());
  for (const std::string& folder : folders.Folders())
    Platform::RemoveScratchFiles((targetFolder + folder).c_str());
}
