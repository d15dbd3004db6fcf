// Unit Raccourcis: shell links through the system's shell-link object, in
// folders named by the caller or found under the user's "Shell Folders".
#include "shell/Raccourcis.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "errors/format.h"
#include "errors/install_error.h"

namespace {

const char kExplorerKey[] = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
const char kShellFoldersKey[] = "Shell Folders";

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

// The system's text for an error code, without the line break and final full
// stop it ends with (the error box adds its own); "" when it has none.
std::string SystemErrorText(DWORD code) {
  char* buffer = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text(buffer ? buffer : "", buffer ? length : 0);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (uint8_t(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

void RaiseIfFailed(HRESULT result) {
  if (SUCCEEDED(result)) return;
  std::string text = SystemErrorText(DWORD(result));
  if (text.empty()) text = FormatText("Erreur OLE %.8x", unsigned(result));
  throw TInstallError(text);
}

template <typename Interface>
void QueryOrRaise(IUnknown* object, REFIID id, TComRef<Interface>& out) {
  if (FAILED(object->QueryInterface(id, out.Receive())))
    throw TInstallError("Interface non support\xE9" "e");
}

// The string value `name` of the "Shell Folders" sub-key of `explorer`: empty
// when the sub-key or the value is missing or the value is empty.
std::string ReadShellFolder(HKEY explorer, const char* name) {
  TRegKey folders;
  if (!explorer ||
      RegOpenKeyExA(explorer, kShellFoldersKey, 0, KEY_ALL_ACCESS, folders.Receive()) != ERROR_SUCCESS)
    return "";
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(folders.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return "";
  std::vector<char> data(size + 1, '\0');  // one more: a stored string may lack its zero
  if (RegQueryValueExA(folders.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw TInstallError(FormatText("Echec \xE0 l'obtention des donn\xE9" "es pour '%s'", name));
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw TInstallError(FormatText("Type de donn\xE9" "es incorrect pour '%s'", name));
  return std::string(data.data());  // up to its first zero; expandable ones are not expanded
}

// Everything up to and including the last "\" or ":" of `path`.
std::string FolderPart(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens the Explorer key as CreateShortcut does: for full access, created
// when missing; a key that cannot be opened stays null.
void OpenExplorerKey(TRegKey& explorer) {
  RegCreateKeyExA(HKEY_CURRENT_USER, kExplorerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_ALL_ACCESS, nullptr, explorer.Receive(), nullptr);
}

std::wstring AnsiToWide(const std::string& text) {
  int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? size_t(length) : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
  return wide;
}

}  // namespace

void CreateShortcut(const std::string& LinkName, const std::string& TargetPath,
                    const std::string& Arguments, const std::string& WorkingDir,
                    const std::string& LinkFolder, const std::string& SubFolder,
                    bool InStartMenu, bool OnDesktop) {
  TComRef<IUnknown> object;
  RaiseIfFailed(CoCreateInstance(CLSID_ShellLink, nullptr,
                                 CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 object.Receive()));
  TComRef<IShellLinkA> link;
  TComRef<IPersistFile> file;
  QueryOrRaise(object.Get(), IID_IShellLinkA, link);
  QueryOrRaise(object.Get(), IID_IPersistFile, file);

  // The link's own calls report nothing: a link that cannot be made is missing.
  link->SetArguments(Arguments.c_str());
  link->SetPath(TargetPath.c_str());
  link->SetWorkingDirectory((WorkingDir.empty() ? FolderPart(TargetPath) : WorkingDir).c_str());

  TRegKey explorer;
  OpenExplorerKey(explorer);
  std::string folder = LinkFolder;
  if (folder.empty()) {
    if (OnDesktop) folder = ReadShellFolder(explorer.Get(), "Desktop");
    if (InStartMenu) {
      folder = ReadShellFolder(explorer.Get(), "Start Menu") + "\\" + SubFolder;
      CreateDirectoryA(folder.c_str(), nullptr);  // one level; it may exist already
    }
  }
  std::wstring linkPath = AnsiToWide(folder + "\\" + LinkName + ".lnk");
  file->Save(linkPath.c_str(), FALSE);
}

void CreateStartMenuShortcut(const std::string& LinkName, const std::string& TargetPath,
                             const std::string& Arguments, const std::string& WorkingDir,
                             const std::string& SubFolder) {
  std::string parent = FolderPart(SubFolder);
  std::string programs;
  {
    TRegKey explorer;
    OpenExplorerKey(explorer);
    std::string startMenu = ReadShellFolder(explorer.Get(), "Start Menu");
    if (parent.empty() || (!startMenu.empty() && IsFolder(startMenu + "\\" + parent))) {
      CreateShortcut(LinkName, TargetPath, Arguments, WorkingDir, "", SubFolder, true, false);
      return;
    }
    // From Vista on, and on every system not in French, that parent does
    // not exist: the programs folder is "Programs" on disk, whatever name
    // the Start menu shows for it.
    programs = ReadShellFolder(explorer.Get(), "Programs");
  }
  if (programs.empty()) return;  // no folder to put it in: the link is missing
  std::string folder = programs + "\\" + SubFolder.substr(parent.size());
  CreateDirectoryA(folder.c_str(), nullptr);  // one level; it may exist already
  CreateShortcut(LinkName, TargetPath, Arguments, WorkingDir, folder, "", false, false);
}
