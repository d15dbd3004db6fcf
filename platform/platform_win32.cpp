// Win32 build of the platform seam: the real kernel32 and user32 calls, the
// file functions in their wide-character form.
#include <windows.h>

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
ErrorCode CreateForWriting(const char* path, DWORD disposition, intptr_t& handle) {
  if (ErrorCode fault = CreateFault()) return fault;
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ErrorCode error = GetLastError();
    return error == ERROR_FILE_EXISTS ? ErrorAlreadyExists : error;
  }
  handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

}  // namespace

ErrorCode File::CreateWrite(const char* path) {
  Close();
  return CreateForWriting(path, CREATE_ALWAYS, handle_);
}

ErrorCode File::CreateNew(const char* path) {
  Close();
  return CreateForWriting(path, CREATE_NEW, handle_);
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
  if (ErrorCode fault = WriteFault(count)) return fault;
  DWORD put = 0;
  if (!WriteFile(AsHandle(handle_), buffer, count, &put, nullptr)) return GetLastError();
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
  return CloseHandle(h) ? 0 : GetLastError();
}

ErrorCode RemoveFile(const char* path) {
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  return ::DeleteFileW(wide.c_str()) ? 0 : GetLastError();
}

ErrorCode RenameReplacing(const char* from, const char* to) {
  if (ErrorCode fault = ReplaceFault()) return fault;
  WidePath wideFrom(from), wideTo(to);
  if (!wideFrom.Valid() || !wideTo.Valid()) return ErrorInvalidName;
  // Where no file has the name yet (a fresh installation), the move alone,
  // without the look-up below: a name that does not exist costs a search
  // of its folder on some file systems. Any failure of it changes nothing
  // and leaves the case to the checked replace.
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0)) return 0;
  // A read-only file is not replaced (not every implementation of the call
  // refuses it by itself), nor is a folder.
  DWORD existing = GetFileAttributesW(wideTo.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return ERROR_ACCESS_DENIED;
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
}

ErrorCode CreateFolder(const char* path) {
  WidePath wide(path);
  if (!wide.Valid()) return ErrorInvalidName;
  return CreateDirectoryW(wide.c_str(), nullptr) ? 0 : GetLastError();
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
