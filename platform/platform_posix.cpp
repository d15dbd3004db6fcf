// POSIX build of the platform seam: Windows-form paths on a Linux file system,
// Windows error codes, and hooks in place of the message queue.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>  // renameat2, RENAME_NOREPLACE
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/calendar_internal.h"
#include "platform/platform.h"
#include "platform/test_seams_internal.h"

namespace Platform {
namespace {

std::map<char, std::string>& DriveRoots() {
  static std::map<char, std::string> roots;
  return roots;
}

std::string RootOf(char drive) {
  char upper = (drive >= 'a' && drive <= 'z') ? char(drive - 32) : drive;
  auto it = DriveRoots().find(upper);
  std::string root = it == DriveRoots().end() ? std::string("/") : it->second;
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

// Windows reports a missing parent folder as "path not found", a missing
// last component as "file not found".
ErrorCode MissingCode(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ErrorFileNotFound;
  struct stat st;
  std::string parent = native.substr(0, slash);
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ErrorPathNotFound;
  return ErrorFileNotFound;
}

ErrorCode MapErrno(int error, const std::string& native) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return MissingCode(native);
    case ENOTDIR: return ErrorPathNotFound;
    case ENAMETOOLONG: return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ErrorAccessDenied;
    case EMFILE:
    case ENFILE: return ErrorTooManyFiles;
    case ENOSPC: return ErrorDiskFull;
    case EEXIST: return ErrorAlreadyExists;
    case EBADF: return ErrorInvalidHandle;
    default: return 31;  // ERROR_GEN_FAILURE
  }
}

}  // namespace

void SetDriveRoot(char drive, const std::string& root) {
  char upper = (drive >= 'a' && drive <= 'z') ? char(drive - 32) : drive;
  DriveRoots()[upper] = root;
}

std::string NativePath(const char* path) {
  std::string in(path);
  std::string out;
  size_t start = 0;
  if (in.size() >= 2 && in[1] == ':') {
    out = RootOf(in[0]);
    start = 2;
    if (start < in.size() && (in[start] == '\\' || in[start] == '/')) ++start;
  } else if (!in.empty() && (in[0] == '\\' || in[0] == '/')) {
    out = RootOf('C');
    start = 1;
  }
  for (size_t i = start; i < in.size(); ++i) out += in[i] == '\\' ? '/' : in[i];
  if (out.empty()) out = ".";
  return out;
}

std::string EnginePath(const std::string& nativePath) {
  char bestDrive = 0;
  size_t bestLength = 0;
  for (const auto& [drive, root] : DriveRoots()) {
    std::string prefix = root.back() == '/' ? root : root + '/';
    if (nativePath.compare(0, prefix.size(), prefix) == 0 && prefix.size() > bestLength) {
      bestDrive = drive;
      bestLength = prefix.size();
    }
  }
  std::string rest;
  if (bestDrive == 0) {
    if (nativePath.empty() || nativePath[0] != '/' || RootOf('C') != "/") {
      rest = nativePath;  // relative: stays relative
      for (char& c : rest) if (c == '/') c = '\\';
      return rest;
    }
    bestDrive = 'C';
    bestLength = 1;
  }
  rest = nativePath.substr(bestLength);
  for (char& c : rest) if (c == '/') c = '\\';
  return std::string(1, bestDrive) + ":\\" + rest;
}

ErrorCode File::OpenRead(const char* path) {
  Close();
  std::string native = NativePath(path);
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MapErrno(errno, native);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return ErrorAccessDenied;
  }
  handle_ = fd;
  return 0;
}

namespace {

// Opens `path` for writing, created where missing; `creation` adds O_TRUNC
// (an existing file is emptied) or O_EXCL (an existing file is refused).
ErrorCode CreateForWriting(const char* path, int creation, intptr_t& handle) {
  std::string native = NativePath(path);
  if (ErrorCode fault = CreateFault()) return NoteWriteFailure(fault);
  if (!native.empty() && native.back() == '/') return NoteWriteFailure(MapErrno(ENOENT, native));
  int fd = open(native.c_str(), O_WRONLY | O_CREAT | creation | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A name taken is the answer a scratch name's search expects, not a failure.
    if (errno == EEXIST && (creation & O_EXCL)) return ErrorAlreadyExists;
    return NoteWriteFailure(MapErrno(errno, native));
  }
  handle = fd;
  return 0;
}

}  // namespace

ErrorCode File::CreateWrite(const char* path) {
  Close();
  return CreateForWriting(path, O_TRUNC, handle_);
}

ErrorCode File::CreateNew(const char* path) {
  Close();
  return CreateForWriting(path, O_EXCL, handle_);
}

ErrorCode File::ReadDirect(void* buffer, uint32_t count, uint32_t& moved) {
  moved = 0;
  char* out = static_cast<char*>(buffer);
  while (moved < count) {
    ssize_t n = read(int(handle_), out + moved, count - moved);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MapErrno(errno, "");
    }
    if (n == 0) break;
    moved += uint32_t(n);
  }
  return 0;
}

ErrorCode File::Write(const void* buffer, uint32_t count, uint32_t& moved) {
  moved = 0;
  if (!IsOpen()) return ErrorInvalidHandle;
  if (ErrorCode fault = WriteFault(count)) return NoteWriteFailure(fault);
  const char* in = static_cast<const char*>(buffer);
  while (moved < count) {
    ssize_t n = write(int(handle_), in + moved, count - moved);
    if (n < 0) {
      if (errno == EINTR) continue;
      return NoteWriteFailure(MapErrno(errno, ""));
    }
    moved += uint32_t(n);
  }
  return 0;
}

ErrorCode File::Seek(int64_t offset) {
  if (!IsOpen()) return ErrorInvalidHandle;
  if (offset < 0) return 131;  // ERROR_NEGATIVE_SEEK
  if (SeekWithinReadAhead(offset)) return 0;
  DropReadAheadFor(offset);
  if (lseek(int(handle_), off_t(offset), SEEK_SET) < 0) return MapErrno(errno, "");
  osPosition_ = offset;
  return 0;
}

ErrorCode File::Size(int64_t& size) {
  size = 0;
  if (!IsOpen()) return ErrorInvalidHandle;
  struct stat st;
  if (fstat(int(handle_), &st) != 0) return MapErrno(errno, "");
  size = st.st_size;
  return 0;
}

ErrorCode File::SetLocalWriteTime(int year, int month, int day, int hour, int minute, int second) {
  if (!IsOpen()) return ErrorInvalidHandle;
  if (!IsValidCalendarTime(year, month, day, hour, minute, second)) return ErrorInvalidParameter;
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  if (futimens(int(handle_), times) != 0) return MapErrno(errno, "");
  return 0;
}

ErrorCode File::Close() {
  if (!IsOpen()) return 0;
  int fd = int(handle_);
  handle_ = kNone;
  DropReadAhead();
  osPosition_ = 0;
  const ErrorCode fault = CloseFault();
  if (close(fd) != 0) return MapErrno(errno, "");
  return fault;
}

ErrorCode RemoveFile(const char* path) {
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ErrorAccessDenied;
  return unlink(native.c_str()) == 0 ? 0 : MapErrno(errno, native);
}

namespace {

ErrorCode MoveReplacing(const char* from, const char* to) {
  std::string nativeFrom = NativePath(from);
  std::string nativeTo = NativePath(to);
  // Where no file has the name yet (a fresh extraction), one call, without
  // the check below; any failure of it changes nothing and leaves the case
  // to the checked replace.
  if (renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // rename() would replace a read-only file (or a device) too; Windows
  // refuses to.
  struct stat st;
  if (stat(nativeTo.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0))
    return ErrorAccessDenied;
  return rename(nativeFrom.c_str(), nativeTo.c_str()) == 0 ? 0 : MapErrno(errno, nativeTo);
}

}  // namespace

ErrorCode RenameReplacing(const char* from, const char* to) {
  if (ErrorCode fault = ReplaceFault()) return NoteWriteFailure(fault);
  return NoteWriteFailure(MoveReplacing(from, to));
}

void RemoveScratchFiles(const char*) {}

ErrorCode CreateFolder(const char* path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (mkdir(native.c_str(), 0755) == 0) return 0;
  int error = errno;
  if (error == ENOENT) return NoteWriteFailure(ErrorPathNotFound);
  // A folder that exists is what the caller wanted, not a failed write.
  if (error == EEXIST) return MapErrno(error, native);
  return NoteWriteFailure(MapErrno(error, native));
}

ErrorCode RemoveFolder(const char* path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return rmdir(native.c_str()) == 0 ? 0 : MapErrno(errno, native);
}

std::string AbsoluteNativePath(const std::string& nativePath) {
  if (!nativePath.empty() && nativePath[0] == '/') return nativePath;
  char folder[4096];
  if (getcwd(folder, sizeof folder) == nullptr) return nativePath;
  std::string absolute = folder;
  if (absolute.back() != '/') absolute += '/';
  return absolute + nativePath;
}

std::string TemporaryFolder() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::string folder = fromEnvironment != nullptr && *fromEnvironment ? fromEnvironment : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

ErrorCode SetCurrentFolder(const char* path) {
  std::string native = NativePath(path);
  if (chdir(native.c_str()) == 0) return 0;
  int error = errno;
  if (error == ENOENT) return MissingCode(native) == ErrorFileNotFound ? ErrorFileNotFound : ErrorPathNotFound;
  if (error == ENOTDIR) return 267;  // ERROR_DIRECTORY
  return MapErrno(error, native);
}

ErrorCode GetAttributes(const char* path, uint32_t& attributes) {
  attributes = 0xFFFFFFFFu;  // INVALID_FILE_ATTRIBUTES
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return MapErrno(errno, native);
  attributes = S_ISDIR(st.st_mode) ? AttributeDirectory : 0x20;  // FILE_ATTRIBUTE_ARCHIVE
  if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attributes |= 1;  // READONLY
  return 0;
}

ErrorCode SetAttributes(const char* path, uint32_t attributes) {
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return MapErrno(errno, native);
  const mode_t current = st.st_mode & 07777;
  const mode_t mode = (attributes & 1) ? (current & ~mode_t(0222)) : (current | S_IWUSR);
  if (mode == current) return 0;  // already so: as Windows, no change to make
  return chmod(native.c_str(), mode) == 0 ? 0 : MapErrno(errno, native);
}

bool StandardOutputIsInteractive() { return isatty(STDOUT_FILENO) != 0; }

uint32_t TickCount() {
  if (const Hooks* hooks = ActiveHooks(); hooks && hooks->tickCount) return hooks->tickCount();
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// No window system here: only the test hooks pump, receive and press.
bool DrainMessages(uint16_t) {
  const Hooks* hooks = ActiveHooks();
  if (!hooks || !hooks->drainMessages) return false;
  hooks->drainMessages();
  return hooks->quitPosted && hooks->quitPosted();
}

void SendProgress(uint16_t window, int16_t code, uint16_t* percentWord) {
  if (const Hooks* hooks = ActiveHooks(); hooks && hooks->sendProgress)
    hooks->sendProgress(window, code, percentWord);
}

bool KeyIsDown(int16_t virtualKey) {
  const Hooks* hooks = ActiveHooks();
  return hooks && hooks->keyIsDown ? hooks->keyIsDown(virtualKey) : false;
}

}  // namespace Platform
