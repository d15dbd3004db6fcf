// Win32 build of the platform seam: the real kernel32 and user32 calls, the
// file functions in their wide-character form.
#include <windows.h>

#include <string>

#include "platform/calendar_internal.h"
#include "platform/platform.h"
#include "platform/test_seams_internal.h"
#include "platform/utf8.h"

namespace Platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A UTF-8 path in the UTF-16 form of the wide functions. The ANSI functions
// would read the bytes in the system's code page, which names an "é" only on
// some systems, and differently on each.
class WidePath {
 public:
  explicit WidePath(const char* path) {
    std::u16string wide;
    valid_ = Utf8ToUtf16(path, wide);
    text_.assign(wide.begin(), wide.end());
  }
  bool Valid() const { return valid_; }
  const wchar_t* c_str() const { return text_.c_str(); }

 private:
  std::wstring text_;
  bool valid_;
};

}  // namespace

void SetDriveRoot(char, const std::string&) {}
std::string NativePath(const char* path) { return path; }
std::string EnginePath(const std::string& nativePath) { return nativePath; }

ErrorCode File::OpenRead(const char* path) {
  Close();
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

namespace {

// Opens `path` for writing as `disposition` says: CREATE_ALWAYS (created, or
// an existing file emptied) or CREATE_NEW (an existing file refused, with
// ErrorAlreadyExists as the POSIX build says it).
ErrorCode CreateForWriting(const char* path, DWORD disposition, DWORD attributes,
                           intptr_t& handle) {
  if (ErrorCode fault = CreateFault()) return NoteWriteFailure(fault);
  WidePath wide(path);
  if (!wide.Valid()) return NoteWriteFailure(ErrorInvalidName);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ErrorCode error = GetLastError();
    // A name taken is the answer a scratch name's search expects, not a failure.
    if (error == ERROR_FILE_EXISTS) return ErrorAlreadyExists;
    return NoteWriteFailure(error);
  }
  handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

// The marks of a scratch file: no user sees it in a folder's listing. The
// clean-up takes a hidden file with a scratch name for one: the temporary
// mark is set too, but not every file system keeps it (Wine's does not).
constexpr DWORD kScratchMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;

// "~", one or more hex digits, then nothing or a start of ".tmp": the names
// that a scratch file has, cut or not to the room its folder leaves.
bool IsScratchName(const wchar_t* name) {
  if (name[0] != L'~') return false;
  const wchar_t* at = name + 1;
  while ((*at >= L'0' && *at <= L'9') || (*at >= L'a' && *at <= L'f') || (*at >= L'A' && *at <= L'F'))
    ++at;
  if (at == name + 1) return false;
  const wchar_t* suffix = L".tmp";
  while (*at != L'\0' && *suffix != L'\0' && (*at | 0x20) == *suffix) ++at, ++suffix;
  return *at == L'\0';
}

}  // namespace

ErrorCode File::CreateWrite(const char* path) {
  Close();
  return CreateForWriting(path, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, handle_);
}

ErrorCode File::CreateNew(const char* path) {
  Close();
  return CreateForWriting(path, CREATE_NEW, kScratchMarks, handle_);
}

ErrorCode File::ReadDirect(void* buffer, uint32_t count, uint32_t& moved) {
  moved = 0;
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, count, &got, nullptr)) return GetLastError();
  moved = got;
  return 0;
}

ErrorCode File::Write(const void* buffer, uint32_t count, uint32_t& moved) {
  moved = 0;
  if (!IsOpen()) return ErrorInvalidHandle;
  if (ErrorCode fault = WriteFault(count)) return NoteWriteFailure(fault);
  DWORD put = 0;
  if (!WriteFile(AsHandle(handle_), buffer, count, &put, nullptr))
    return NoteWriteFailure(GetLastError());
  // A file that takes fewer bytes than it was given is on a full disk: the
  // caller hears of the short count, and its cause is noted.
  if (put < count) NoteWriteFailure(ErrorDiskFull);
  moved = put;
  return 0;
}

ErrorCode File::Seek(int64_t offset) {
  if (!IsOpen()) return ErrorInvalidHandle;
  if (SeekWithinReadAhead(offset)) return 0;
  DropReadAheadFor(offset);
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) return GetLastError();
  osPosition_ = offset;
  return 0;
}

ErrorCode File::Size(int64_t& size) {
  size = 0;
  if (!IsOpen()) return ErrorInvalidHandle;
  LARGE_INTEGER value;
  if (!GetFileSizeEx(AsHandle(handle_), &value)) return GetLastError();
  size = value.QuadPart;
  return 0;
}

ErrorCode File::SetLocalWriteTime(int year, int month, int day, int hour, int minute, int second) {
  if (!IsOpen()) return ErrorInvalidHandle;
  if (!IsValidCalendarTime(year, month, day, hour, minute, second)) return ErrorInvalidParameter;
  SYSTEMTIME local = {};
  local.wYear = WORD(year);
  local.wMonth = WORD(month);
  local.wDay = WORD(day);
  local.wHour = WORD(hour);
  local.wMinute = WORD(minute);
  local.wSecond = WORD(second);
  FILETIME localTime, utcTime;
  if (!SystemTimeToFileTime(&local, &localTime)) return GetLastError();
  if (!LocalFileTimeToFileTime(&localTime, &utcTime)) return GetLastError();
  if (!SetFileTime(AsHandle(handle_), nullptr, nullptr, &utcTime)) return GetLastError();
  return 0;
}

ErrorCode File::Close() {
  if (!IsOpen()) return 0;
  HANDLE h = AsHandle(handle_);
  handle_ = kNone;
  DropReadAhead();
  osPosition_ = 0;
  const ErrorCode fault = CloseFault();
  if (!CloseHandle(h)) return GetLastError();
  return fault;
}

ErrorCode RemoveFile(const char* path) {
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  return ::DeleteFileW(wide.c_str()) ? 0 : GetLastError();
}

namespace {

ErrorCode MoveReplacing(const WidePath& from, const WidePath& to) {
  // Where no file has the name yet (a fresh installation), the move alone,
  // without the look-up below: a name that does not exist costs a search
  // of its folder on some file systems. Any failure of it changes nothing
  // and leaves the case to the checked replace.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
  // A read-only file is not replaced (not every implementation of the call
  // refuses it by itself), nor is a folder.
  DWORD existing = GetFileAttributesW(to.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return ERROR_ACCESS_DENIED;
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
}

}  // namespace

ErrorCode RenameReplacing(const char* from, const char* to) {
  if (ErrorCode fault = ReplaceFault()) return NoteWriteFailure(fault);
  WidePath wideFrom(from), wideTo(to);
  if (!wideFrom.Valid() || !wideTo.Valid()) return NoteWriteFailure(ErrorInvalidName);
  if (ErrorCode error = MoveReplacing(wideFrom, wideTo)) return NoteWriteFailure(error);
  // In place, the file is no longer scratch output.
  SetFileAttributesW(wideTo.c_str(), FILE_ATTRIBUTE_NORMAL);
  return 0;
}

void RemoveScratchFiles(const char* folder) {
  WidePath pattern((std::string(folder) + "~*").c_str());
  if (!pattern.Valid()) return;
  const std::wstring base(pattern.c_str(), wcslen(pattern.c_str()) - 2);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY)) ==
            FILE_ATTRIBUTE_HIDDEN &&
        IsScratchName(found.cFileName))
      DeleteFileW((base + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

ErrorCode CreateFolder(const char* path) {
  WidePath wide(path);
  if (!wide.Valid()) return NoteWriteFailure(ErrorInvalidName);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return 0;
  ErrorCode error = GetLastError();
  // A folder that exists is what the caller wanted, not a failed write.
  return error == ERROR_ALREADY_EXISTS ? error : NoteWriteFailure(error);
}

ErrorCode RemoveFolder(const char* path) {
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  return RemoveDirectoryW(wide.c_str()) ? 0 : GetLastError();
}

std::string AbsoluteNativePath(const std::string& nativePath) {
  WidePath wide(nativePath.c_str());
  if (!wide.Valid()) return nativePath;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return nativePath;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return nativePath;
  return Utf16ToUtf8(std::u16string(full.begin(), full.begin() + length));
}

std::string TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return ".\\";
  std::string text = Utf16ToUtf8(std::u16string(folder, folder + length));
  if (text.back() != '\\') text += '\\';
  return text;
}

ErrorCode SetCurrentFolder(const char* path) {
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  return SetCurrentDirectoryW(wide.c_str()) ? 0 : GetLastError();
}

ErrorCode GetAttributes(const char* path, uint32_t& attributes) {
  attributes = INVALID_FILE_ATTRIBUTES;
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  attributes = GetFileAttributesW(wide.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
}

ErrorCode SetAttributes(const char* path, uint32_t attributes) {
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  return SetFileAttributesW(wide.c_str(), attributes) ? 0 : GetLastError();
}

// A console has a mode; the null device, which the runtime takes for a
// character device as it takes a console, has none.
bool StandardOutputIsInteractive() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

uint32_t TickCount() {
  if (const Hooks* hooks = ActiveHooks(); hooks && hooks->tickCount) return hooks->tickCount();
  return GetTickCount();
}

bool DrainMessages(uint16_t dialogWindow) {
  if (const Hooks* hooks = ActiveHooks(); hooks && hooks->drainMessages) {
    hooks->drainMessages();
    return hooks->quitPosted && hooks->quitPosted();
  }
  // User handles keep their meaning in their low 16 bits, which is all the
  // engine stores of the window it reports to.
  HWND dialog = reinterpret_cast<HWND>(uintptr_t(dialogWindow));
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Taken out of the queue, the request would be lost and the program
      // would outlive its window: it goes back for the message loop, and
      // the drain stops, since the next peek would only meet it again.
      PostQuitMessage(int(message.wParam));
      return true;
    }
    if (dialogWindow != 0 && IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return false;
}

void SendProgress(uint16_t window, int16_t code, uint16_t* percentWord) {
  if (const Hooks* hooks = ActiveHooks(); hooks && hooks->sendProgress) {
    hooks->sendProgress(window, code, percentWord);
    return;
  }
  SendMessageA(reinterpret_cast<HWND>(uintptr_t(window)), WM_COMMAND,
               WPARAM(intptr_t(code)), reinterpret_cast<LPARAM>(percentWord));
}

bool KeyIsDown(int16_t virtualKey) {
  if (const Hooks* hooks = ActiveHooks(); hooks && hooks->keyIsDown)
    return hooks->keyIsDown(virtualKey);
  return GetAsyncKeyState(virtualKey) < 0;
}

}  // namespace Platform
