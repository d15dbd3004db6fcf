// UnzipEntry: one entry from its local header to a checked, dated output file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/little_endian.h"
#include "engine/unzip.h"

namespace {

constexpr uint32_t kSupportedMethods = 383;  // methods 0-6 and 8
constexpr uint32_t kStaleBusyMs = 30000;
constexpr int kMaxPath = 259;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagDescriptor = 8;


// Local file header fields, as the application note names them.
struct LocalHeader {
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc32;
  int32_t compressedSize;
  int32_t uncompressedSize;
  int64_t dataStart;
};

constexpr uint32_t kLocalHeaderSize = 30;

bool ParseLocalHeader(const uint8_t* h, int32_t headerOffset, LocalHeader& out) {
  if (Get32(h) != 0x04034B50u) return false;  // "PK\3\4"
  out.flags = Get16(h + 6);
  out.method = Get16(h + 8);
  out.dosTime = Get16(h + 10);
  out.dosDate = Get16(h + 12);
  out.crc32 = Get32(h + 14);
  out.compressedSize = int32_t(Get32(h + 18));
  out.uncompressedSize = int32_t(Get32(h + 22));
  out.dataStart = int64_t(headerOffset) + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
  return true;
}

// Enters (and creates where missing) every folder of `path` above its last
// component, from the drive's root or the current folder. Stops at the first
// folder it can neither enter nor create.
void WalkFolders(char* path) {
  char* component = path;
  char* separator = std::strchr(component, '\\');
  if (separator == nullptr) return;
  if (component[0] != '\0' && component[1] == ':') {
    char root[] = "c:\\";
    root[0] = component[0];
    Platform::SetCurrentFolder(root);
    component = separator + 1;
    separator = std::strchr(component, '\\');
  }
  while (separator != nullptr) {
    *separator = '\0';
    if (Platform::SetCurrentFolder(component) != 0) {
      if (Platform::CreateFolder(component) != 0) return;
      if (Platform::SetCurrentFolder(component) != 0) return;
    }
    component = separator + 1;
    separator = std::strchr(component, '\\');
  }
}

// Restores the file's DOS time as local time; an invalid calendar time
// (DOS date 0, second 60 or 62) leaves the file's time as it is.
void SetDosTime(Platform::File& file, uint16_t dosDate, uint16_t dosTime) {
  file.SetLocalWriteTime(1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31, dosTime >> 11,
                         (dosTime >> 5) & 63, (dosTime & 31) * 2);
}

int32_t RunDecoder(uint16_t method) {
  switch (method) {
    case 0: return CopyStored();
    case 1: return Unshrink();
    case 2: case 3: case 4: case 5: return Unreduce(method);
    case 6: return Explode();
    case 8: return Inflate();
    default: return uzUnsupported;
  }
}

// Reads the CRC-32 of a data descriptor that follows the entry's data; its
// signature (or, without one, its first four bytes) is skipped unread.
uint32_t ReadDescriptorCrc(uint16_t method) {
  if (method == 0) {
    ResetBitInput();
    SlidePos = 0;
  } else {
    DumpBits(BitCount & 7);
  }
  ReadingDescriptor = true;
  NeedBits(16);
  DumpBits(16);
  NeedBits(16);
  DumpBits(16);
  NeedBits(16);
  uint32_t crc = BitBuf & 0xFFFF;
  DumpBits(16);
  NeedBits(16);
  crc |= (BitBuf & 0xFFFF) << 16;
  DumpBits(16);
  ReadingDescriptor = false;
  return crc;
}

// Every module-level variable of the engine, for a nested call that found the
// busy flag stale: it runs on its own state and hands the interrupted
// extraction back exactly what it had.
struct EngineSnapshot {
  Platform::File inFile, outFile;
  uint8_t inBuf[kInBufSize] = {};
  int16_t inPos = 0;
  int32_t inLast = -1;
  bool inputExhausted = false;
  uint32_t bitBuf = 0;
  uint8_t bitCount = 0;
  uint8_t* slide = nullptr;
  uint16_t slidePos = 0;
  int32_t compSize = 0, consumedSize = 0, uncompSize = 0;
  uint32_t crcValue = 0;
  uint16_t entryFlags = 0, notifyWindow = 0;
  int16_t notifyCode = 0, lastPercent = 0;
  bool abortRequested = false, readingDescriptor = false;

  // Trades every field with the engine's own: once to take the interrupted
  // extraction's state aside, once more to hand it back.
  void Exchange() {
    using std::swap;
    swap(inFile, InFile);
    swap(outFile, OutFile);
    std::swap_ranges(inBuf, inBuf + kInBufSize, InBuf);
    swap(inPos, InPos); swap(inLast, InLast); swap(inputExhausted, InputExhausted);
    swap(bitBuf, BitBuf); swap(bitCount, BitCount); swap(slide, Slide);
    swap(slidePos, SlidePos); swap(compSize, CompSize); swap(consumedSize, ConsumedSize);
    swap(uncompSize, UncompSize); swap(crcValue, CrcValue); swap(entryFlags, EntryFlags);
    swap(notifyWindow, NotifyWindow); swap(notifyCode, NotifyCode);
    swap(lastPercent, LastPercent); swap(abortRequested, AbortRequested);
    swap(readingDescriptor, ReadingDescriptor);
  }
};

// Owns what one extraction holds: the window and both files. Whatever way the
// extraction ends, they are released and the engine is free again.
class ExtractionScope {
 public:
  explicit ExtractionScope(EngineSnapshot* interrupted) : interrupted_(interrupted) {
    AbortRequested = false;
    QuitReceived = false;  // a quit request still queued is met again at the first pump
    EngineBusy = true;
    ReadingDescriptor = false;
  }
  ~ExtractionScope() {
    InFile.Close();
    OutFile.Close();
    Slide = nullptr;
    EngineBusy = false;
    if (interrupted_ != nullptr) {
      interrupted_->Exchange();
      EngineBusy = true;  // the interrupted extraction still runs
    }
  }
  ExtractionScope(const ExtractionScope&) = delete;
  ExtractionScope& operator=(const ExtractionScope&) = delete;

  bool AllocateWindow() {
    window_.reset(new (std::nothrow) uint8_t[kSlideSize]());
    Slide = window_.get();
    return Slide != nullptr;
  }

 private:
  std::unique_ptr<uint8_t[]> window_;
  EngineSnapshot* interrupted_;
};

}  // namespace

uint32_t SupportedMethods() { return kSupportedMethods; }

int32_t UnzipEntry(const char* ArchiveName, const char* OutName, uint16_t Attributes,
                   int32_t HeaderOffset, uint16_t NotifyWindowArg, int16_t NotifyCodeArg) {
  // 1. Busy guard. A flag older than 30 s since the last pump is taken as
  //    stale; the unsigned difference stays right across the tick wrap.
  //    Only a live extraction (one that holds its window) is handed back
  //    afterwards; a flag left set without one is simply released.
  std::unique_ptr<EngineSnapshot> interrupted;
  if (EngineBusy && (LastPumpTick == 0 || Platform::TickCount() - LastPumpTick <= kStaleBusyMs))
    return uzBusy;
  if (EngineBusy && Slide != nullptr) {
    interrupted.reset(new (std::nothrow) EngineSnapshot);
    if (!interrupted) return uzBusy;
    interrupted->Exchange();
  }

  // 2. Take the engine.
  ExtractionScope scope(interrupted.get());
  if (!scope.AllocateWindow()) return uzWriteError;  // no window, no output

  // 3-4. The archive and the entry's local header.
  if (InFile.OpenRead(ArchiveName) != 0) return uzReadError;
  uint8_t header[kLocalHeaderSize];
  uint32_t got = 0;
  LocalHeader local;
  if (HeaderOffset < 0 || InFile.Seek(HeaderOffset) != 0 ||
      InFile.Read(header, kLocalHeaderSize, got) != 0 || got != kLocalHeaderSize ||
      !ParseLocalHeader(header, HeaderOffset, local))
    return uzArchiveError;

  // 5. Sizes; a streaming writer leaves them to the data descriptor.
  uint32_t expectedCrc = local.crc32;
  CompSize = local.compressedSize;
  UncompSize = local.uncompressedSize;
  EntryFlags = local.flags;
  if ((local.flags & kFlagDescriptor) && local.method != 0 && local.compressedSize == 0) {
    CompSize = kDeferredSize;
    UncompSize = kDeferredSize;
    expectedCrc = 0;
  }

  // 6. Refuse what cannot be decoded before any output exists.
  if (local.method >= 32 || (kSupportedMethods & (1u << local.method)) == 0) return uzUnsupported;
  if (local.flags & kFlagEncrypted) return uzEncrypted;

  // 7. Position at the data.
  ConsumedSize = 0;
  if (InFile.Seek(local.dataStart) != 0) return uzArchiveError;

  // 8. The output file, or the folder that a folder entry names.
  char path[kMaxPath + 1];
  size_t length = std::strlen(OutName);
  bool appendSeparator = (Attributes & Platform::AttributeDirectory) && length > 0 &&
                         OutName[length - 1] != '\\';
  if (length + (appendSeparator ? 1 : 0) > size_t(kMaxPath)) return uzWriteError;
  std::memcpy(path, OutName, length + 1);
  if (appendSeparator) {
    path[length++] = '\\';
    path[length] = '\0';
  }
  bool isFolder = length > 0 && path[length - 1] == '\\';
  Platform::ErrorCode created = isFolder ? Platform::ErrorPathNotFound : OutFile.CreateWrite(path);
  if (created == Platform::ErrorPathNotFound || isFolder) {
    char walk[kMaxPath + 1];
    std::memcpy(walk, path, length + 1);
    WalkFolders(walk);
    if (isFolder) return uzOk;  // no data read, no time, no attributes
    created = OutFile.CreateWrite(path);
  }
  if (created != 0) return uzWriteError;

  // 9. Set-up for the decoder, with the 0 % report.
  InputExhausted = false;
  NotifyWindow = NotifyWindowArg;
  NotifyCode = NotifyCodeArg;
  PumpMessages();
  LastPercent = 0;
  if (NotifyWindow != 0)
    Platform::SendProgress(NotifyWindow, NotifyCode, reinterpret_cast<uint16_t*>(&LastPercent));
  CrcValue = 0xFFFFFFFFu;

  // 10-11. Decode, then the descriptor's CRC-32 when the header deferred it.
  int32_t result = RunDecoder(local.method);
  if (result == uzOk && (local.flags & kFlagDescriptor)) expectedCrc = ReadDescriptorCrc(local.method);

  // 12. Close up; the time is restored whatever the outcome.
  CrcValue = ~CrcValue;
  InFile.Close();
  SetDosTime(OutFile, local.dosDate, local.dosTime);
  OutFile.Close();

  // 13. Outcome: only a checked entry that nobody aborted stays.
  if (result == uzOk && expectedCrc != CrcValue) result = uzCrcError;
  // A decoder that does not test for aborts (Unreduce) runs to its end; the
  // thread's quit request still ends the entry as aborted, so that no caller
  // goes on to the next step of a run that was closed.
  if (result == uzOk && QuitReceived) result = uzAborted;
  if (result == uzOk) {
    LastPercent = 100;
    if (NotifyWindow != 0) {
      Platform::SendProgress(NotifyWindow, NotifyCode, reinterpret_cast<uint16_t*>(&LastPercent));
      if (uint16_t(LastPercent) == 0xFFFF) result = uzAborted;
    }
  }
  if (result != uzOk)
    Platform::RemoveFile(path);
  else
    Platform::SetAttributes(OutName, Attributes);
  return result;
}

const char* ResultName(int32_t result) {
  switch (result) {
    case uzBusy: return "uzBusy";
    case uzOk: return "uzOk";
    case uzCrcError: return "uzCrcError";
    case uzWriteError: return "uzWriteError";
    case uzReadError: return "uzReadError";
    case uzArchiveError: return "uzArchiveError";
    case uzAborted: return "uzAborted";
    case uzUnsupported: return "uzUnsupported";
    case uzEncrypted: return "uzEncrypted";
    default: return "uzUnknown";
  }
}
