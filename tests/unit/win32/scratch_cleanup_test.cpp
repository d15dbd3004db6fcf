// Scratch files: marked at their creation, ordinary once renamed, and the
// ones that a killed run left removed from the archive's folders only.
#include "app/scratch_cleanup.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace {

uint32_t AttributesOf(const std::string& path) {
  uint32_t attributes = 0;
  Platform::GetAttributes(path.c_str(), attributes);
  return attributes;
}

TEST(ScratchFiles, MarkedAtCreationAndOrdinaryOnceRenamed) {
  TempFolder folder;
  Platform::File file;
  ASSERT_EQ(file.CreateNew(folder.Engine("~0000abcd.tmp").c_str()), 0u);
  ASSERT_EQ(file.Close(), 0u);
  EXPECT_NE(AttributesOf(folder.Engine("~0000abcd.tmp")) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_EQ(Platform::RenameReplacing(folder.Engine("~0000abcd.tmp").c_str(),
                                      folder.Engine("image 1.JPG").c_str()),
            0u);
  EXPECT_EQ(AttributesOf(folder.Engine("image 1.JPG")) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
            0u);
  // The engine's ordinary output is no scratch file.
  ASSERT_EQ(file.CreateWrite(folder.Engine("Zip.dat").c_str()), 0u);
  file.Close();
  EXPECT_EQ(AttributesOf(folder.Engine("Zip.dat")) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(ScratchFiles, LeftoversGoFromTheArchivesFoldersOnly) {
  TempFolder folder;
  ZipEntryPlan deeper = StoredEntry("Th\xC3\xA8mes/b.txt", {2});
  deeper.flags = 0x800;  // a UTF-8 name
  folder.Write("Zip.dat", BuildZip({StoredEntry("a.txt", {1}), deeper, StoredEntry("../dehors.txt", {3})}));
  auto scratch = [&](const std::string& relative) {
    Platform::File file;
    EXPECT_EQ(file.CreateNew(folder.Engine(relative).c_str()), 0u) << relative;
  };
  auto plain = [&](const std::string& relative, bool hidden) {
    folder.Write(relative, {9});
    if (hidden) Platform::SetAttributes(folder.Engine(relative).c_str(), FILE_ATTRIBUTE_HIDDEN);
  };
  Platform::CreateFolder(folder.Engine("cible").c_str());
  Platform::CreateFolder(folder.Engine("cible\\Th\xC3\xA8mes").c_str());
  Platform::CreateFolder(folder.Engine("cible\\autre").c_str());
  scratch("cible\\~0a1b2c3d.tmp");             // a killed run's, at the root
  scratch("cible\\~0a1b2c3e.t");               // cut to the room its folder left
  scratch("cible\\Th\xC3\xA8mes\\~00000001.tmp");  // in an entry's folder
  scratch("cible\\autre\\~00000002.tmp");       // no entry extracts there
  scratch("~00000003.tmp");                     // outside the target
  plain("cible\\~0a1b2c3f.tmp", false);         // the user's own name-alike
  plain("cible\\~notes.tmp", true);             // hidden, but not a scratch name
  plain("cible\\lisez-moi.txt", true);

  RemoveScratchLeftovers(folder.Engine("Zip.dat"), folder.Engine("cible\\"));

  for (const char* gone : {"cible\\~0a1b2c3d.tmp", "cible\\~0a1b2c3e.t", "cible\\Th\xC3\xA8mes\\~00000001.tmp"})
    EXPECT_EQ(AttributesOf(folder.Engine(gone)), INVALID_FILE_ATTRIBUTES) << gone;
  for (const char* kept : {"cible\\autre\\~00000002.tmp", "~00000003.tmp", "cible\\~0a1b2c3f.tmp",
                           "cible\\~notes.tmp", "cible\\lisez-moi.txt"})
    EXPECT_NE(AttributesOf(folder.Engine(kept)), INVALID_FILE_ATTRIBUTES) << kept;
}

}  // namespace
