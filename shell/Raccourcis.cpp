// Unit Raccourcis: shell links through the system's shell-link object, in
// folders named by the caller or found under the user's "Shell Folders".
#include "shell/Raccourcis.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "errors/format.h"
#include "errors/install_error.h"
#include "errors/system_text.h"
#include "errors/wide_text.h"

namespace {

const wchar_t kExplorerKey[] = L"Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
const wchar_t kShellFoldersKey[] = L"Shell Folders";

// Owns one reference to a COM interface.
template <typename Interface>
class TComRef {
 public:
  TComRef() = default;
  ~TComRef() {
    if (pointer_) pointer_->Release();
  }
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;

  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }
  void** Receive() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// Owns an open registry key; a key that failed to open stays null.
class TRegKey {
 public:
  TRegKey() = default;
  ~TRegKey() {
    if (key_) RegCloseKey(key_);
  }
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;

  HKEY Get() const { return key_; }
  HKEY* Receive() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

void RaiseIfFailed(HRESULT result) {
  if (SUCCEEDED(result)) return;
  std::wstring text = SystemErrorText(uint32_t(result));
  if (text.empty()) text = FromWindows1252("Erreur OLE " + HexText(std::uint32_t(result)));
  throw TInstallError(text);
}

void RaiseWin32Error(DWORD code) { RaiseIfFailed(HRESULT_FROM_WIN32(code)); }

template <typename Interface>
void QueryOrRaise(IUnknown* object, REFIID id, TComRef<Interface>& out) {
  if (FAILED(object->QueryInterface(id, out.Receive())))
    throw TInstallError("Interface non support\xE9" "e");
}

// A string value's text as the system would use it: up to its first zero,
// and an expandable one with its environment variables expanded.
std::wstring ValueText(const std::vector<wchar_t>& data, DWORD type) {
  std::wstring text(data.data());
  if (type != REG_EXPAND_SZ || text.empty()) return text;
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::vector<wchar_t> expanded(needed + 1, L'\0');
  if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed + 1) == 0) return text;
  return std::wstring(expanded.data());
}

// The string value `name` of the "Shell Folders" sub-key of `explorer`: empty
// when the sub-key or the value is missing or the value is empty.
std::wstring ReadShellFolder(HKEY explorer, const wchar_t* name) {
  TRegKey folders;
  if (!explorer ||
      RegOpenKeyExW(explorer, kShellFoldersKey, 0, KEY_ALL_ACCESS, folders.Receive()) != ERROR_SUCCESS)
    return L"";
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(folders.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return L"";
  // Sizes are in bytes; one unit more: a stored string may lack its zero.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
  if (RegQueryValueExW(folders.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw TInstallError(FromWindows1252("Echec \xE0 l'obtention des donn\xE9" "es pour '") + name +
                        L"'");
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw TInstallError(FromWindows1252("Type de donn\xE9" "es incorrect pour '") + name + L"'");
  return ValueText(data, type);
}

// A folder that the registry must give: a missing one leaves the link
// nowhere to go, which is reported as a path that does not exist.
std::wstring RequiredShellFolder(HKEY explorer, const wchar_t* name) {
  std::wstring folder = ReadShellFolder(explorer, name);
  if (folder.empty()) RaiseWin32Error(ERROR_PATH_NOT_FOUND);
  return folder;
}

// Everything up to and including the last "\" or ":" of `path`.
std::wstring FolderPart(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates one folder level; one that exists already is what was wanted.
void CreateLinkFolder(const std::wstring& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) return;
  DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS || !IsFolder(folder)) RaiseWin32Error(error);
}

// Opens the Explorer key as CreateShortcut does: for full access, created
// when missing; a key that cannot be opened stays null.
void OpenExplorerKey(TRegKey& explorer) {
  RegCreateKeyExW(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_ALL_ACCESS, nullptr, explorer.Receive(), nullptr);
}

}  // namespace

void CreateShortcut(const std::wstring& LinkName, const std::wstring& TargetPath,
                    const std::wstring& Arguments, const std::wstring& WorkingDir,
                    const std::wstring& LinkFolder, const std::wstring& SubFolder,
                    bool InStartMenu, bool OnDesktop) {
  TComRef<IUnknown> object;
  RaiseIfFailed(CoCreateInstance(CLSID_ShellLink, nullptr,
                                 CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 object.Receive()));
  TComRef<IShellLinkW> link;
  TComRef<IPersistFile> file;
  QueryOrRaise(object.Get(), IID_IShellLinkW, link);
  QueryOrRaise(object.Get(), IID_IPersistFile, file);

  RaiseIfFailed(link->SetArguments(Arguments.c_str()));
  RaiseIfFailed(link->SetPath(TargetPath.c_str()));
  RaiseIfFailed(link->SetWorkingDirectory(
      (WorkingDir.empty() ? FolderPart(TargetPath) : WorkingDir).c_str()));

  TRegKey explorer;
  OpenExplorerKey(explorer);
  std::wstring folder = LinkFolder;
  if (folder.empty()) {
    if (InStartMenu) {  // the Start menu wins when both are asked for
      folder = RequiredShellFolder(explorer.Get(), L"Start Menu") + L"\\" + SubFolder;
      CreateLinkFolder(folder);  // one level
    } else if (OnDesktop) {
      folder = RequiredShellFolder(explorer.Get(), L"Desktop");
    }
  }
  std::wstring linkPath = folder + L"\\" + LinkName + L".lnk";
  RaiseIfFailed(file->Save(linkPath.c_str(), FALSE));
}

void CreateStartMenuShortcut(const std::wstring& LinkName, const std::wstring& TargetPath,
                             const std::wstring& Arguments, const std::wstring& WorkingDir,
                             const std::wstring& SubFolder) {
  std::wstring parent = FolderPart(SubFolder);
  std::wstring programs;
  {
    TRegKey explorer;
    OpenExplorerKey(explorer);
    std::wstring startMenu = ReadShellFolder(explorer.Get(), L"Start Menu");
    if (parent.empty() || (!startMenu.empty() && IsFolder(startMenu + L"\\" + parent))) {
      CreateShortcut(LinkName, TargetPath, Arguments, WorkingDir, L"", SubFolder, true, false);
      return;
    }
    // From Vista on, and on every system not in French, that parent does
    // not exist: the programs folder is "Programs" on disk, whatever name
    // the Start menu shows for it.
    programs = RequiredShellFolder(explorer.Get(), L"Programs");
  }
  std::wstring folder = programs + L"\\" + SubFolder.substr(parent.size());
  CreateLinkFolder(folder);  // one level
  CreateShortcut(LinkName, TargetPath, Arguments, WorkingDir, folder, L"", false, false);
}
