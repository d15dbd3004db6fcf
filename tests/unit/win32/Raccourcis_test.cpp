// CreateShortcut: links written through the shell-link object, read back
// through it, in a given folder or in the folders of "Shell Folders", with
// folder names in any alphabet; a link that cannot be written is raised.
#include "shell/Raccourcis.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "errors/install_error.h"
#include "errors/system_text.h"
#include "errors/wide_text.h"
#include "tests/support/temp_folder.h"

namespace {

const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kTarget[] = L"C:\\program files\\talven\\talven.exe";

struct TLinkRead {
  std::wstring path, workingDir, arguments;
};

// What the shell-link object reads back from a saved link.
TLinkRead ReadLink(const std::wstring& linkPath) {
  TLinkRead read;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  if (!link) return read;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH] = {};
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
  explicit TSavedShellFolder(const wchar_t* name) : name_(name) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExW(key_, name_, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      data_.emplace(size, 0);
      RegQueryValueExW(key_, name_, nullptr, &type_, data_->data(), &size);
    }
  }
  ~TSavedShellFolder() {
    if (data_)
      RegSetValueExW(key_, name_, 0, type_, data_->data(), DWORD(data_->size()));
    else
      RegDeleteValueW(key_, name_);
    RegCloseKey(key_);
  }
  void Set(DWORD type, const void* data, DWORD size) {
    RegSetValueExW(key_, name_, 0, type, static_cast<const BYTE*>(data), size);
  }
  void SetString(const std::wstring& value, DWORD type = REG_SZ) {
    Set(type, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
  }
  void Remove() { RegDeleteValueW(key_, name_); }

 private:
  const wchar_t* name_;
  HKEY key_ = nullptr;
  DWORD type_ = 0;
  std::optional<std::vector<BYTE>> data_;
};

class CreateShortcutTest : public testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }

  // A path in the folder as the wide functions take it (names in any alphabet).
  std::wstring At(const std::wstring& relative = L"") const {
    std::wstring path = FromUtf8(folder_.Engine());
    path.pop_back();  // the engine form's final "\"
    return relative.empty() ? path : path + L"\\" + relative;
  }
  bool Exists(const std::wstring& relative) const {
    return GetFileAttributesW(At(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void MakeFolders(const std::wstring& relative) const {
    for (size_t cut = relative.find(L'\\'); ; cut = relative.find(L'\\', cut + 1)) {
      CreateDirectoryW(At(relative.substr(0, cut)).c_str(), nullptr);
      if (cut == std::wstring::npos) break;
    }
  }

  TempFolder folder_;
};

// The raised text of a creation that must fail.
std::wstring RaisedText(const std::function<void()>& creation) {
  try {
    creation();
  } catch (const TInstallError& error) {
    return error.Text();
  }
  ADD_FAILURE() << "no error raised";
  return L"";
}

TEST_F(CreateShortcutTest, WritesTheLinkIntoTheGivenFolder) {
  CreateShortcut(L"TALVEN", kTarget, L"-quiz 2", L"D:\\work\\", At(), L"ignored", true, true);
  ASSERT_TRUE(Exists(L"TALVEN.lnk"));
  TLinkRead read = ReadLink(At(L"TALVEN.lnk"));
  EXPECT_TRUE(read.path == kTarget);
  EXPECT_TRUE(read.workingDir == L"D:\\work\\");
  EXPECT_TRUE(read.arguments == L"-quiz 2");
  // With a folder given, neither flag nor the sub-folder is looked at.
  EXPECT_EQ(folder_.CountEntries(), 1);
}

TEST_F(CreateShortcutTest, EmptyWorkingDirIsTheTargetsFolder) {
  CreateShortcut(L"TALVEN", kTarget, L"", L"", At(), L"", false, false);
  EXPECT_TRUE(ReadLink(At(L"TALVEN.lnk")).workingDir == L"C:\\program files\\talven\\");
}

TEST_F(CreateShortcutTest, SecondCallReplacesTheLink) {
  CreateShortcut(L"TALVEN", kTarget, L"first", L"", At(), L"", false, false);
  CreateShortcut(L"TALVEN", kTarget, L"second", L"", At(), L"", false, false);
  EXPECT_EQ(folder_.CountEntries(), 1);
  EXPECT_TRUE(ReadLink(At(L"TALVEN.lnk")).arguments == L"second");
}

TEST_F(CreateShortcutTest, UsesTheRegisteredFolders) {
  TSavedShellFolder desktop(L"Desktop"), startMenu(L"Start Menu");
  desktop.SetString(At(L"bureau"));
  startMenu.SetString(At(L"demarrer"));
  MakeFolders(L"bureau");
  MakeFolders(L"demarrer\\programmes");

  CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"", false, true);
  EXPECT_TRUE(Exists(L"bureau\\TALVEN.lnk"));

  // The last level of the sub-folder is created, and with both flags the
  // Start menu is the one that counts.
  CreateShortcut(L"Autre", kTarget, L"", L"", L"", L"programmes\\TALVEN", true, true);
  EXPECT_TRUE(Exists(L"demarrer\\programmes\\TALVEN\\Autre.lnk"));
  EXPECT_FALSE(Exists(L"bureau\\Autre.lnk"));
}

// Profile folders whose names the system's code page cannot write (the test
// runs on code page 1252, where only "José" has an 8-bit form): both links
// are written there and start the program.
TEST_F(CreateShortcutTest, FoldersNamedInAnyAlphabet) {
  TSavedShellFolder desktop(L"Desktop"), startMenu(L"Start Menu"), programs(L"Programs");
  const wchar_t* profiles[] = {L"\u041F\u0451\u0442\u0440", L"\u674E\u660E",
                               L"\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2", L"Jos\u00E9"};
  for (const wchar_t* profile : profiles) {
    SCOPED_TRACE(ToUtf8(profile));
    const std::wstring user = profile;
    MakeFolders(user + L"\\Bureau");
    MakeFolders(user + L"\\Menu\\Programmes");
    desktop.SetString(At(user + L"\\Bureau"));
    startMenu.SetString(At(user + L"\\Menu"));
    programs.SetString(At(user + L"\\Menu\\Programmes"));

    CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"", false, true);
    CreateStartMenuShortcut(L"TALVEN", kTarget, L"", L"", L"programmes\\TALVEN");
    for (const std::wstring& link :
         {user + L"\\Bureau\\TALVEN.lnk", user + L"\\Menu\\Programmes\\TALVEN\\TALVEN.lnk"}) {
      ASSERT_TRUE(Exists(link)) << ToUtf8(link);
      TLinkRead read = ReadLink(At(link));
      EXPECT_TRUE(read.path == kTarget) << ToUtf8(read.path);
      EXPECT_TRUE(read.workingDir == L"C:\\program files\\talven\\") << ToUtf8(read.workingDir);
    }
  }
}

// The Start-menu link goes below "programmes" where the Start menu has that
// folder (French Windows before Vista), else into the user's programs folder.
TEST_F(CreateShortcutTest, StartMenuLinkFollowsTheFoldersThatExist) {
  TSavedShellFolder startMenu(L"Start Menu"), programs(L"Programs");
  struct PlaceCase {
    const char* what;
    bool programmesExists;
    const wchar_t* expectedLink;
  };
  const PlaceCase cases[] = {
      {"French layout", true, L"demarrer\\programmes\\TALVEN\\TALVEN.lnk"},
      {"no programmes folder", false, L"demarrer\\Programs\\TALVEN\\TALVEN.lnk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Empty("");
    startMenu.SetString(At(L"demarrer"));
    MakeFolders(L"demarrer\\Programs");
    if (c.programmesExists) MakeFolders(L"demarrer\\programmes");
    programs.SetString(At(L"demarrer\\Programs"));

    CreateStartMenuShortcut(L"TALVEN", kTarget, L"", L"", L"programmes\\TALVEN");
    for (const wchar_t* place : {L"demarrer\\programmes\\TALVEN\\TALVEN.lnk",
                                 L"demarrer\\Programs\\TALVEN\\TALVEN.lnk"}) {
      EXPECT_EQ(Exists(place), std::wstring(place) == c.expectedLink) << ToUtf8(place);
    }
    EXPECT_TRUE(ReadLink(At(c.expectedLink)).path == kTarget);
    EXPECT_FALSE(Exists(L"demarrer\\programmes") && !c.programmesExists)
        << "a \"programmes\" folder was made";
  }
}

TEST_F(CreateShortcutTest, ExpandableStringIsExpandedUpToItsFirstZero) {
  TSavedShellFolder desktop(L"Desktop");
  SetEnvironmentVariableW(L"ORVALIS_TEST_PROFILE", At().c_str());
  // The folder as a variable, then a zero and more bytes: the value counts
  // up to its first zero, and its variable is the system's.
  std::wstring value = std::wstring(L"%ORVALIS_TEST_PROFILE%\\bureau") + L'\0' + L"%TEMP%";
  MakeFolders(L"bureau");
  desktop.Set(REG_EXPAND_SZ, value.data(), DWORD((value.size() + 1) * sizeof(wchar_t)));
  CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"", false, true);
  SetEnvironmentVariableW(L"ORVALIS_TEST_PROFILE", nullptr);
  EXPECT_TRUE(Exists(L"bureau\\TALVEN.lnk"));
}

TEST_F(CreateShortcutTest, NonStringValueRaises) {
  TSavedShellFolder desktop(L"Desktop");
  DWORD number = 7;
  desktop.Set(REG_DWORD, &number, sizeof number);
  EXPECT_TRUE(RaisedText([] { CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"", false, true); }) ==
              FromWindows1252("Type de donn\xE9" "es incorrect pour 'Desktop'"));
}

// A link that cannot be written is raised with the system's text for the
// error, in UTF-16 as the system has it, without its final full stop; no
// link is left anywhere.
TEST_F(CreateShortcutTest, LinkThatCannotBeWrittenRaisesTheSystemsText) {
  TSavedShellFolder desktop(L"Desktop"), startMenu(L"Start Menu"), programs(L"Programs");
  const std::wstring pathNotFound = SystemErrorText(ERROR_PATH_NOT_FOUND);
  ASSERT_FALSE(pathNotFound.empty());
  struct FailureCase {
    const char* what;
    std::function<void()> setUp;
    std::function<void()> creation;
    std::wstring expected;  // empty: any text of the system's
  };
  const FailureCase cases[] = {
      {"the link's name is taken by a folder",
       [&] { MakeFolders(L"bureau\\TALVEN.lnk"); desktop.SetString(At(L"bureau")); },
       [] { CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"", false, true); }, L""},
      {"no desktop folder registered", [&] { desktop.Remove(); },
       [] { CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"", false, true); }, pathNotFound},
      {"more than the last level of the sub-folder missing",
       [&] { MakeFolders(L"demarrer"); startMenu.SetString(At(L"demarrer")); },
       [] { CreateShortcut(L"TALVEN", kTarget, L"", L"", L"", L"absent\\TALVEN", true, false); },
       pathNotFound},
      {"no programmes folder and no programs folder registered",
       [&] { MakeFolders(L"demarrer"); startMenu.SetString(At(L"demarrer")); programs.Remove(); },
       [] { CreateStartMenuShortcut(L"TALVEN", kTarget, L"", L"", L"programmes\\TALVEN"); },
       pathNotFound},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Empty("");
    c.setUp();
    const std::wstring text = RaisedText(c.creation);
    EXPECT_FALSE(text.empty());
    if (!c.expected.empty()) {
      EXPECT_TRUE(text == c.expected) << ToUtf8(text);
    }
    EXPECT_NE(text.back(), L'.');  // the error box adds its own full stop
    EXPECT_EQ(folder_.CountFiles(), 0) << "a link was written";
    EXPECT_FALSE(Exists(L"demarrer\\absent"));
  }
}

TEST(CreateShortcutWithoutCom, RaisesTheOleError) {
  // Without an apartment the shell-link object cannot be made: the message
  // is the system's text or "Erreur OLE" with the code.
  const std::wstring text =
      RaisedText([] { CreateShortcut(L"TALVEN", kTarget, L"", L"", L"C:\\", L"", false, false); });
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), L'.');
  EXPECT_NE(text.back(), L'\n');
}

}  // namespace
