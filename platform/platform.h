// The operating-system seam of the engine and archive units: files, folders,
// clock, message pump and progress messages, with a Win32 and a POSIX build.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/test_seams.h"

namespace Platform {

// Every operation returns 0 on success or the Windows error code of its failure.
// Paths are UTF-8 (plain ASCII is the same bytes): the Win32 build hands them
// to the wide-character functions, whatever the system's code page, and fails
// a path that is not well-formed UTF-8 with ErrorInvalidName; the POSIX build
// passes the bytes through.
using ErrorCode = uint32_t;

constexpr ErrorCode ErrorFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr ErrorCode ErrorPathNotFound = 3;   // ERROR_PATH_NOT_FOUND
constexpr ErrorCode ErrorTooManyFiles = 4;   // ERROR_TOO_MANY_OPEN_FILES
constexpr ErrorCode ErrorAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr ErrorCode ErrorInvalidHandle = 6;  // ERROR_INVALID_HANDLE
constexpr ErrorCode ErrorDiskFull = 112;     // ERROR_DISK_FULL
constexpr ErrorCode ErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
constexpr ErrorCode ErrorInvalidName = 123;  // ERROR_INVALID_NAME

constexpr uint32_t AttributeDirectory = 16;  // FILE_ATTRIBUTE_DIRECTORY

// An open file, closed when the owner goes away. Move-only.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept { TakeFrom(other); }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      TakeFrom(other);
    }
    return *this;
  }

  bool IsOpen() const { return handle_ != kNone; }

  // Opens an existing file for reading only.
  ErrorCode OpenRead(const char* path);
  // Creates a file, or truncates an existing one, for writing.
  ErrorCode CreateWrite(const char* path);
  // Creates a file for writing only where none exists (ErrorAlreadyExists
  // otherwise): a name chosen for scratch output never clobbers a file. The
  // Win32 build marks it hidden and temporary, the marks by which
  // RemoveScratchFiles knows it; RenameReplacing takes them off.
  ErrorCode CreateNew(const char* path);
  // Block transfers: `moved` receives the count actually transferred. Reads
  // are served from a read-ahead buffer: a run of small sequential reads
  // costs one operating-system read per kReadAheadSize bytes.
  ErrorCode Read(void* buffer, uint32_t count, uint32_t& moved);
  ErrorCode Write(const void* buffer, uint32_t count, uint32_t& moved);
  // Absolute positioning from the start of the file.
  ErrorCode Seek(int64_t offset);
  ErrorCode Size(int64_t& size);
  // Sets the last-write time from a local calendar time; fails (and leaves the
  // time alone) when the fields do not form a valid calendar time.
  ErrorCode SetLocalWriteTime(int year, int month, int day, int hour, int minute, int second);
  ErrorCode Close();

 private:
  static constexpr intptr_t kNone = -1;
  static constexpr uint32_t kReadAheadSize = 65536;
  // The first read-ahead after an open or a seek away from the bytes held:
  // an entry of a few hundred bytes does not pay for 64 KB. Each refill in
  // sequence doubles it, up to kReadAheadSize.
  static constexpr uint32_t kFirstReadAheadSize = 4096;

  // One read from the operating system; fewer bytes only at the end of the file.
  ErrorCode ReadDirect(void* buffer, uint32_t count, uint32_t& moved);
  // ReadDirect with the fault plan's unreadable byte, keeping osPosition_.
  ErrorCode ReadCounted(void* buffer, uint32_t count, uint32_t& moved);
  void DropReadAhead() {
    aheadPos_ = aheadEnd_ = 0;
    aheadSize_ = kFirstReadAheadSize;
  }
  // A seek to a byte that the read-ahead holds (or to the end of what it
  // holds) only moves the delivery point: entries that lie close together
  // are read once. False when the byte is not held.
  bool SeekWithinReadAhead(int64_t offset) {
    // ahead_[0, aheadEnd_) holds the bytes that end where the system's file
    // pointer stands.
    const int64_t heldFrom = osPosition_ - int64_t(aheadEnd_);
    if (aheadEnd_ == 0 || offset < heldFrom || offset > osPosition_) return false;
    aheadPos_ = uint32_t(offset - heldFrom);
    return true;
  }
  // A seek to a byte not held drops the bytes held. One that lands within a
  // read-ahead's reach of the file pointer (a pass over an archive held open
  // that steps back to the next entry's header, which the last block read
  // went past) keeps the read-ahead's size; one further away starts small.
  void DropReadAheadFor(int64_t offset) {
    const bool withinReach =
        offset <= osPosition_ + kReadAheadSize && offset >= osPosition_ - kReadAheadSize;
    const uint32_t size = aheadSize_;
    DropReadAhead();
    if (withinReach) aheadSize_ = size;
  }
  void TakeFrom(File& other) {
    handle_ = other.handle_;
    ahead_ = std::move(other.ahead_);
    aheadPos_ = other.aheadPos_;
    aheadEnd_ = other.aheadEnd_;
    aheadSize_ = other.aheadSize_;
    osPosition_ = other.osPosition_;
    other.handle_ = kNone;
    other.DropReadAhead();
    other.osPosition_ = 0;
  }

  intptr_t handle_ = kNone;
  std::unique_ptr<uint8_t[]> ahead_;  // allocated at the first read, kept until destruction
  uint32_t aheadPos_ = 0;             // next byte of ahead_ to deliver
  uint32_t aheadEnd_ = 0;             // end of the bytes held in ahead_
  uint32_t aheadSize_ = kFirstReadAheadSize;  // bytes the next read-ahead asks for
  // Where the system's file pointer stands after the reads and seeks made
  // through this object (the read-ahead included): a failed read-ahead goes
  // back to the bytes the caller asked for from there.
  int64_t osPosition_ = 0;
};

ErrorCode RemoveFile(const char* path);
// Gives the file `from` the name `to`, in the same folder, replacing a file
// of that name in one step. A read-only or folder `to` is not replaced. The
// file under its new name is an ordinary one: CreateNew's marks are gone.
ErrorCode RenameReplacing(const char* from, const char* to);
// Removes the files of `folder` (ending in "\") that CreateNew made and no
// rename put in place: named "~" and hex digits, perhaps followed by (a cut
// form of) ".tmp", and marked hidden. A file without the mark, whatever its
// name, stays. The POSIX build has no such marks and removes nothing.
void RemoveScratchFiles(const char* folder);
// Creates one folder level; the parent must exist.
ErrorCode CreateFolder(const char* path);
ErrorCode SetCurrentFolder(const char* path);
// Removes a folder that is empty.
ErrorCode RemoveFolder(const char* path);
ErrorCode GetAttributes(const char* path, uint32_t& attributes);
// The code of the latest failure of a file's creation, a write, a rename or
// a folder's creation in the process, until the next one or until cleared:
// what a caller that hears only "the write failed" can tell the user (a full
// disk, a refused access). 0 when none failed since the last clearing.
ErrorCode LastWriteFailure();
void ClearLastWriteFailure();
ErrorCode SetAttributes(const char* path, uint32_t attributes);

// True when standard output goes to a terminal or a console, which a person
// may be reading line by line; false for a file, a pipe or the null device.
bool StandardOutputIsInteractive();

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

// Drains the calling thread's message queue; messages that `dialogWindow`
// (when not 0) takes as dialog messages are not dispatched again. True when
// the queue held the thread's quit request (its main window was closed): the
// drain stops there and posts the request again, so that the thread's own
// message loop still ends.
bool DrainMessages(uint16_t dialogWindow);
// Sends WM_COMMAND synchronously to `window` with wParam = code and
// lParam = the address of `percentWord`.
void SendProgress(uint16_t window, int16_t code, uint16_t* percentWord);
// True when the virtual key is down at this moment.
bool KeyIsDown(int16_t virtualKey);

// The platform's test seams (platform/test_seams.h), which only its test
// build consults. The hooks, when set, replace the message pump, the progress
// receiver, the key poll and the clock.
struct Hooks {
  std::function<void()> drainMessages;
  // With drainMessages: whether that drain met the thread's quit request.
  std::function<bool()> quitPosted;
  std::function<void(uint16_t window, int16_t code, uint16_t* percentWord)> sendProgress;
  std::function<bool(int16_t virtualKey)> keyIsDown;
  std::function<uint32_t()> tickCount;
};

// The fault plan, consulted by every File operation. A counter of -1 is
// disarmed; 0 makes the next matching operation fail.
struct FaultPlan {
  int failCreateAfter = -1;      // create-for-writing calls to let through first
  int failWriteAfter = -1;       // successful writes to let through first
  ErrorCode writeError = ErrorDiskFull;
  int shortWriteAfter = -1;      // writes to let through before one moves half, without error
  int failCloseAfter = -1;       // closes to let through before one fails (the file is closed all the same)
  ErrorCode closeError = ErrorAccessDenied;
  int shortReadAfter = -1;       // reads to let through before one returns half
  int failReadAfter = -1;        // reads to let through before one fails
  int64_t unreadableAt = -1;     // a bad sector: system reads that reach this byte fail
  int failReplaceAfter = -1;     // replace-file calls to let through first
};

// POSIX only: where the drive letter `drive` is rooted (default "/"), so that
// engine paths in Windows form map onto a test folder.
void SetDriveRoot(char drive, const std::string& root);
// POSIX only: the native form of a Windows-form path.
std::string NativePath(const char* path);
// The Windows form of a native path (identity on Win32).
std::string EnginePath(const std::string& nativePath);
// A native path made absolute against the current folder (as it is when it
// is already absolute, or when the current folder cannot be read).
std::string AbsoluteNativePath(const std::string& nativePath);
// The native folder for temporary files, ending with a separator.
std::string TemporaryFolder();

}  // namespace Platform

#if defined(ORVALIS_TEST_SEAMS)
template <>
Platform::Hooks& TestSeams<Platform::Hooks>();
template <>
Platform::FaultPlan& TestSeams<Platform::FaultPlan>();

namespace Platform {
inline Hooks& TestHooks() { return TestSeams<Hooks>(); }
inline FaultPlan& Faults() { return TestSeams<FaultPlan>(); }
inline void ResetFaults() { Faults() = FaultPlan(); }
}  // namespace Platform
#endif
