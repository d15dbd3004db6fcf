// The folders of an extraction's entry names.
#include "archive/made_folders.h"

#include <algorithm>

#include "archive/ZipExtract.h"
#include "platform/platform.h"

void TMadeFolders::Note(const std::string& name) {
  if (!IsSafeEntryName(name)) return;
  for (size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1))
    folders_.push_back(name.substr(0, cut + 1));
}

std::vector<std::string> TMadeFolders::Folders() const {
  // Sorted, a folder's name is a prefix of the names inside it.
  std::vector<std::string> folders = folders_;
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

void TMadeFolders::RemoveUnder(const std::string& TargetFolder) const {
  Platform::SetCurrentFolder(TargetFolder.c_str());
  const std::vector<std::string> folders = Folders();
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    Platform::RemoveFolder((TargetFolder + *it).c_str());
}
