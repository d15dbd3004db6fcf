// CreateShortcut: links written through the shell-link object, read back
// through it, in a given folder or in the folders of "Shell Folders".
#include "shell/Raccourcis.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "errors/install_error.h"
#include "tests/support/temp_folder.h"

namespace {

const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kTarget[] = "C:\\program files\\talven\\talven.exe";

struct TLinkRead {
  std::string path, workingDir, arguments;
};

// What the shell-link object reads back from a saved link.
TLinkRead ReadLink(const std::string& linkPath) {
  TLinkRead read;
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  if (!link) return read;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    std::wstring wide(linkPath.begin(), linkPath.end());
    if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
      char text[MAX_PATH] = {};
      link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
      read.path = text;
      link->GetWorkingDirectory(text, MAX_PATH);
      read.workingDir = text;
      link->GetArguments(text, MAX_PATH);
      read.arguments = text;
    }
    file->Release();
  }
  link->Release();
  return read;
}

// One value of the user's "Shell Folders", put back as it was after the test.
class TSavedShellFolder {
 public:
  explicit TSavedShellFolder(const char* name) : name_(name) {
    RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExA(key_, name_, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      data_.emplace(size, 0);
      RegQueryValueExA(key_, name_, nullptr, &type_, data_->data(), &size);
    }
  }
  ~TSavedShellFolder() {
    if (data_)
      RegSetValueExA(key_, name_, 0, type_, data_->data(), DWORD(data_->size()));
    else
      RegDeleteValueA(key_, name_);
    RegCloseKey(key_);
  }
  void Set(DWORD type, const void* data, DWORD size) {
    RegSetValueExA(key_, name_, 0, type, static_cast<const BYTE*>(data), size);
  }
  void SetString(const std::string& value) {
    Set(REG_SZ, value.c_str(), DWORD(value.size() + 1));
  }
  void Remove() { RegDeleteValueA(key_, name_); }

 private:
  const char* name_;
  HKEY key_ = nullptr;
  DWORD type_ = 0;
  std::optional<std::vector<BYTE>> data_;
};

class CreateShortcutTest : public testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }

  TempFolder folder_;
};

TEST_F(CreateShortcutTest, WritesTheLinkIntoTheGivenFolder) {
  CreateShortcut("TALVEN", kTarget, "-quiz 2", "D:\\work\\", folder_.Native(), "ignored", true,
                 true);
  ASSERT_TRUE(folder_.Exists("TALVEN.lnk"));
  TLinkRead read = ReadLink(folder_.Native("TALVEN.lnk"));
  EXPECT_EQ(read.path, kTarget);
  EXPECT_EQ(read.workingDir, "D:\\work\\");
  EXPECT_EQ(read.arguments, "-quiz 2");
  // With a folder given, neither flag nor the sub-folder is looked at.
  EXPECT_EQ(folder_.CountEntries(), 1);
}

TEST_F(CreateShortcutTest, EmptyWorkingDirIsTheTargetsFolder) {
  CreateShortcut("TALVEN", kTarget, "", "", folder_.Native(), "", false, false);
  EXPECT_EQ(ReadLink(folder_.Native("TALVEN.lnk")).workingDir, "C:\\program files\\talven\\");
}

TEST_F(CreateShortcutTest, SecondCallReplacesTheLink) {
  CreateShortcut("TALVEN", kTarget, "first", "", folder_.Native(), "", false, false);
  CreateShortcut("TALVEN", kTarget, "second", "", folder_.Native(), "", false, false);
  EXPECT_EQ(folder_.CountEntries(), 1);
  EXPECT_EQ(ReadLink(folder_.Native("TALVEN.lnk")).arguments, "second");
}

TEST_F(CreateShortcutTest, UsesTheRegisteredFolders) {
  TSavedShellFolder desktop("Desktop"), startMenu("Start Menu");
  desktop.SetString(folder_.Native("bureau"));
  startMenu.SetString(folder_.Native("demarrer"));
  folder_.Write("bureau\\keep", {});
  folder_.Write("demarrer\\programmes\\keep", {});

  CreateShortcut("TALVEN", kTarget, "", "", "", "", false, true);
  EXPECT_TRUE(folder_.Exists("bureau\\TALVEN.lnk"));

  // The last level of the sub-folder is created, and with both flags the
  // Start menu is the one that counts.
  CreateShortcut("Autre", kTarget, "", "", "", "programmes\\TALVEN", true, true);
  EXPECT_TRUE(folder_.Exists("demarrer\\programmes\\TALVEN\\Autre.lnk"));
  EXPECT_FALSE(folder_.Exists("bureau\\Autre.lnk"));
}

TEST_F(CreateShortcutTest, MissingUpperLevelsOfTheSubFolderLeaveNoLink) {
  TSavedShellFolder startMenu("Start Menu");
  startMenu.SetString(folder_.Native("demarrer"));
  folder_.Write("demarrer\\keep", {});
  EXPECT_NO_THROW(CreateShortcut("TALVEN", kTarget, "", "", "", "absent\\TALVEN", true, false));
  EXPECT_FALSE(folder_.Exists("demarrer\\absent"));
}

// The Start-menu link goes below "programmes" where the Start menu has that
// folder (French Windows before Vista), else into the user's programs folder.
TEST_F(CreateShortcutTest, StartMenuLinkFollowsTheFoldersThatExist) {
  TSavedShellFolder startMenu("Start Menu"), programs("Programs");
  struct PlaceCase {
    const char* what;
    bool programmesExists;
    bool programsRegistered;
    const char* expectedLink;  // nullptr: none anywhere
  };
  const PlaceCase cases[] = {
      {"French layout", true, true, "demarrer\\programmes\\TALVEN\\TALVEN.lnk"},
      {"no programmes folder", false, true, "demarrer\\Programs\\TALVEN\\TALVEN.lnk"},
      {"no programmes and no programs folder registered", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    startMenu.SetString(folder.Native("demarrer"));
    folder.Write("demarrer\\Programs\\keep", {});
    if (c.programmesExists) folder.Write("demarrer\\programmes\\keep", {});
    if (c.programsRegistered)
      programs.SetString(folder.Native("demarrer\\Programs"));
    else
      programs.Remove();

    CreateStartMenuShortcut("TALVEN", kTarget, "", "", "programmes\\TALVEN");
    const char* places[] = {"demarrer\\programmes\\TALVEN\\TALVEN.lnk",
                            "demarrer\\Programs\\TALVEN\\TALVEN.lnk"};
    for (const char* place : places) {
      bool expected = c.expectedLink && std::string(place) == c.expectedLink;
      EXPECT_EQ(folder.Exists(place), expected) << place;
    }
    if (c.expectedLink) {
      EXPECT_EQ(ReadLink(folder.Native(c.expectedLink)).path, kTarget);
    }
    EXPECT_FALSE(folder.Exists("demarrer\\programmes") && !c.programmesExists)
        << "a \"programmes\" folder was made";
    EXPECT_FALSE(folder.Exists("TALVEN")) << "a link folder outside the Start menu";
  }
}

TEST_F(CreateShortcutTest, ExpandableStringIsTakenUnexpanded) {
  TSavedShellFolder desktop("Desktop");
  // Written with the folder path, then a zero and more bytes: the value
  // counts up to its first zero.
  std::string value = folder_.Native() + std::string("\0%TEMP%", 7);
  desktop.Set(REG_EXPAND_SZ, value.data(), DWORD(value.size() + 1));
  CreateShortcut("TALVEN", kTarget, "", "", "", "", false, true);
  EXPECT_TRUE(folder_.Exists("TALVEN.lnk"));
}

TEST_F(CreateShortcutTest, NonStringValueRaises) {
  TSavedShellFolder desktop("Desktop");
  DWORD number = 7;
  desktop.Set(REG_DWORD, &number, sizeof number);
  try {
    CreateShortcut("TALVEN", kTarget, "", "", "", "", false, true);
    FAIL() << "no error raised";
  } catch (const TInstallError& error) {
    EXPECT_STREQ(error.what(), "Type de donn\xE9" "es incorrect pour 'Desktop'");
  }
}

TEST(CreateShortcutWithoutCom, RaisesTheOleError) {
  // Without an apartment the shell-link object cannot be made: the message
  // is the system's text or "Erreur OLE" with the code.
  try {
    CreateShortcut("TALVEN", kTarget, "", "", "C:\\", "", false, false);
    FAIL() << "no error raised";
  } catch (const TInstallError& error) {
    std::string message = error.what();
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.back(), '.');  // the error box adds its own full stop
    EXPECT_NE(message.back(), '\n');
  }
}

}  // namespace
