// UnzipEntry: one entry from its local header to a checked, dated output file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/bit_input.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/little_endian.h"
#include "engine/methods.h"
#include "engine/unzip.h"
#include "engine/zip_records.h"
#include "platform/utf8.h"

namespace {

constexpr uint32_t kSupportedMethods = DecodedMethodSet();
constexpr uint32_t kStaleBusyMs = 30000;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint32_t kDescriptorSignature = 0x08074B50u;  // "PK\7\8"


// Local file header fields, as the application note names them.
struct TLocalHeader {
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc32;
  int32_t compressedSize;
  int32_t uncompressedSize;
  int64_t dataStart;
};

namespace Local = LocalFileHeader;

bool ParseLocalHeader(const uint8_t* h, int32_t headerOffset, TLocalHeader& out) {
  if (Get32(h) != Local::kSignature) return false;
  out.flags = Get16(h + Local::kGeneralPurposeFlags);
  out.method = Get16(h + Local::kCompressionMethod);
  out.dosTime = Get16(h + Local::kLastModFileTime);
  out.dosDate = Get16(h + Local::kLastModFileDate);
  out.crc32 = Get32(h + Local::kCrc32);
  out.compressedSize = int32_t(Get32(h + Local::kCompressedSize));
  out.uncompressedSize = int32_t(Get32(h + Local::kUncompressedSize));
  out.dataStart = int64_t(headerOffset) + Local::kFixedSize + Get16(h + Local::kFileNameLength) +
                  Get16(h + Local::kExtraFieldLength);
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

// The entry's sizes as the extraction uses them.
struct TEntrySizes {
  bool deferred;        // the local header leaves sizes and CRC-32 to a descriptor
  bool fromDescriptor;  // ... and nothing declares them before the data
  bool empty;           // no data and no output: nothing to decode
  bool declaredKnown;   // the output must have `declared` bytes
  uint32_t declared;
};

// Sets CompSize and UncompSize. Where the local header defers the sizes,
// the directory's serve in their place; without them a stored entry's data
// is taken as empty (its length is unknown) and other methods end by their
// own end of data, the input never being declared used up before the end
// of the archive file.
TEntrySizes TakeSizes(const TLocalHeader& local, const TDirectorySizes* directory) {
  TEntrySizes sizes = {};
  sizes.deferred = (local.flags & kFlagDataDescriptor) && local.compressedSize == 0;
  CompSize = local.compressedSize;
  UncompSize = local.uncompressedSize;
  uint32_t compressed = uint32_t(local.compressedSize);
  sizes.declared = uint32_t(local.uncompressedSize);
  if (sizes.deferred && directory != nullptr) {
    compressed = directory->Compressed;
    sizes.declared = directory->Uncompressed;
    if (local.method == 0) {
      CompSize = int32_t(compressed);
      UncompSize = int32_t(sizes.declared);
    } else {
      CompSize = kDeferredSize;
      UncompSize = sizes.declared == kZip64Marker ? kDeferredSize : int32_t(sizes.declared);
    }
  } else if (sizes.deferred) {
    sizes.fromDescriptor = true;
    if (local.method != 0) {
      CompSize = kDeferredSize;
      UncompSize = kDeferredSize;
    }
  }
  sizes.declaredKnown = !sizes.fromDescriptor && sizes.declared != kZip64Marker;
  sizes.empty = !sizes.fromDescriptor && compressed == 0 && sizes.declared == 0;
  if (sizes.empty) {
    CompSize = 0;
    UncompSize = 0;
  }
  return sizes;
}

int32_t RunDecoder(uint16_t method) {
  const TMethod* row = FindMethod(method);
  return row != nullptr && row->Decode != nullptr ? row->Decode(method) : uzUnsupported;
}

uint32_t TakeDescriptorWord() {
  NeedBits(16);
  uint32_t word = BitBuf & 0xFFFF;
  DumpBits(16);
  NeedBits(16);
  word |= (BitBuf & 0xFFFF) << 16;
  DumpBits(16);
  return word;
}

// A data descriptor: its first four bytes (the signature, when it has one)
// are not compared; the CRC-32 replaces the header's.
struct TDataDescriptor {
  uint32_t first;
  uint32_t crc32;
  uint32_t compressedSize;    // read only when asked for
  uint32_t uncompressedSize;
};

// Reads the data descriptor that follows the entry's data: after data read
// straight from the file (stored, or no data at all) from the file's
// position, else from the next byte boundary of the decoder's bit stream.
TDataDescriptor ReadDescriptor(bool dataReadDirect, bool withSizes) {
  if (dataReadDirect) {
    ResetBitInput();
    SlidePos = 0;
  } else {
    DumpBits(BitCount & 7);
  }
  ReadingDescriptor = true;
  TDataDescriptor d = {};
  d.first = TakeDescriptorWord();
  d.crc32 = TakeDescriptorWord();
  if (withSizes) {
    d.compressedSize = TakeDescriptorWord();
    d.uncompressedSize = TakeDescriptorWord();
  }
  ReadingDescriptor = false;
  return d;
}

// The output is written under a scratch name in the folder of the final
// one and takes the final name only once the entry has succeeded, so that a
// failure never touches an earlier file of that name. The scratch file goes
// away with this object unless it was put in place.
class TScratchOutput {
 public:
  // Creates the scratch file for `finalPath` as OutFile, under a name no
  // file has yet, no longer than the final path allows (259 characters).
  Platform::ErrorCode Create(const char* finalPath) {
    const char* slash = std::strrchr(finalPath, '\\');
    const size_t folderLength = slash == nullptr ? 0 : size_t(slash - finalPath) + 1;
    std::memcpy(path_, finalPath, folderLength);
    path_[folderLength] = '\0';
    // The final path fits the limit, so its folder leaves room for at least
    // one character (the name is ASCII: one unit a byte).
    size_t room = Platform::kMaxPathUnits - Platform::Utf16Length(path_);
    if (room > kNameLength) room = kNameLength;
    Platform::ErrorCode error = Platform::ErrorAlreadyExists;
    for (int attempt = 0; attempt < kAttempts && error == Platform::ErrorAlreadyExists; ++attempt) {
      // "~" and eight hex digits of a per-process sequence, then ".tmp",
      // cut to the room the folder leaves.
      char name[kNameLength + 1];
      std::snprintf(name, sizeof name, "~%08x.tmp", unsigned(NextSequence()));
      name[room] = '\0';
      std::memcpy(path_ + folderLength, name, room + 1);
      error = OutFile.CreateNew(path_);
    }
    created_ = error == 0;
    return error;
  }
  // Closes the scratch file and gives it the final name.
  Platform::ErrorCode Commit(const char* finalPath) {
    OutFile.Close();
    Platform::ErrorCode error = Platform::RenameReplacing(path_, finalPath);
    if (error == 0) created_ = false;
    return error;
  }
  ~TScratchOutput() {
    if (!created_) return;
    OutFile.Close();
    Platform::RemoveFile(path_);
  }

 private:
  static constexpr size_t kNameLength = 13;  // "~" + 8 hex digits + ".tmp"
  static constexpr int kAttempts = 64;
  static uint32_t NextSequence() {
    static uint32_t sequence = Platform::TickCount() * 2654435761u;
    return ++sequence;
  }

  char path_[Platform::kMaxPathBytes + 1] = {};
  bool created_ = false;
};

// Owns what one extraction holds: the window and both files. Whatever way the
// extraction ends, they are released (an archive that the caller holds goes
// back to it, open) and the engine is free again.
class TExtractionScope {
 public:
  TExtractionScope(TEngineSnapshot* interrupted, Platform::File* heldArchive)
      : interrupted_(interrupted), heldArchive_(heldArchive) {
    AbortRequested = false;
    QuitReceived = false;  // a quit request still queued is met again at the first pump
    EngineBusy = true;
    ReadingDescriptor = false;
  }
  ~TExtractionScope() {
    ReleaseArchive();
    OutFile.Close();
    Slide = nullptr;
    WriteLimit = kNoWriteLimit;  // decoders run on their own are not bound
    EngineBusy = false;
    if (interrupted_ != nullptr) {
      interrupted_->Exchange();
      EngineBusy = true;  // the interrupted extraction still runs
    }
  }
  TExtractionScope(const TExtractionScope&) = delete;
  TExtractionScope& operator=(const TExtractionScope&) = delete;

  bool AllocateWindow() {
    window_.reset(new (std::nothrow) uint8_t[kSlideSize]());
    Slide = window_.get();
    return Slide != nullptr;
  }

  // Makes the archive InFile: the caller's open one, or `archiveName` opened.
  bool OpenArchive(const char* archiveName) {
    if (heldArchive_ == nullptr) return InFile.OpenRead(archiveName) == 0;
    if (!heldArchive_->IsOpen()) return false;
    InFile = std::move(*heldArchive_);
    archiveTaken_ = true;
    return true;
  }
  // Done with the archive: the caller's goes back to it, one opened here is closed.
  void ReleaseArchive() {
    if (archiveTaken_) {
      *heldArchive_ = std::move(InFile);
      archiveTaken_ = false;
    }
    InFile.Close();
  }

 private:
  std::unique_ptr<uint8_t[]> window_;
  TEngineSnapshot* interrupted_;
  Platform::File* heldArchive_;  // null: the extraction opens the archive by its name
  bool archiveTaken_ = false;
};

}  // namespace

uint32_t SupportedMethods() { return kSupportedMethods; }

namespace {

// UnzipEntry and UnzipEntryFrom: `heldArchive` null opens `ArchiveName`.
int32_t ExtractEntry(Platform::File* heldArchive, const char* ArchiveName, const char* OutName,
                     uint16_t Attributes, int32_t HeaderOffset, uint16_t NotifyWindowArg,
                     int16_t NotifyCodeArg, const TDirectorySizes* DirectorySizes) {
  // 1. Busy guard. A flag older than 30 s since the last pump is taken as
  //    stale; the unsigned difference stays right across the tick wrap.
  //    Only a live extraction (one that holds its window) is handed back
  //    afterwards; a flag left set without one is simply released.
  std::unique_ptr<TEngineSnapshot> interrupted;
  if (EngineBusy && (LastPumpTick == 0 || Platform::TickCount() - LastPumpTick <= kStaleBusyMs))
    return uzBusy;
  if (EngineBusy && Slide != nullptr) {
    interrupted.reset(new (std::nothrow) TEngineSnapshot);
    if (!interrupted) return uzBusy;
    interrupted->Exchange();
  }

  // 2. Take the engine.
  TExtractionScope scope(interrupted.get(), heldArchive);
  if (!scope.AllocateWindow()) return uzWriteError;  // no window, no output

  // 3-4. The archive and the entry's local header.
  if (!scope.OpenArchive(ArchiveName)) return uzReadError;
  uint8_t header[Local::kFixedSize];
  uint32_t got = 0;
  TLocalHeader local;
  if (HeaderOffset < 0 || InFile.Seek(HeaderOffset) != 0 ||
      InFile.Read(header, Local::kFixedSize, got) != 0 || got != Local::kFixedSize ||
      !ParseLocalHeader(header, HeaderOffset, local))
    return uzArchiveError;

  // 5. Sizes; a streaming writer leaves them to the data descriptor, and
  //    the directory record (when the caller gives it) declares them ahead.
  TEntrySizes sizes = TakeSizes(local, DirectorySizes);
  uint32_t expectedCrc = sizes.deferred ? 0 : local.crc32;
  EntryFlags = local.flags;

  // 6. Refuse what cannot be decoded before any output exists.
  if (local.method >= 32 || (kSupportedMethods & (1u << local.method)) == 0) return uzUnsupported;
  if (local.flags & kFlagEncrypted) return uzEncrypted;

  // 7. Position at the data.
  ConsumedSize = 0;
  if (InFile.Seek(local.dataStart) != 0) return uzArchiveError;

  // 8. The output file, or the folder that a folder entry names.
  // The path is UTF-8; its limit counts characters as Windows does, in UTF-16
  // units, and a path within it fits the buffer (at most 3 bytes a unit).
  char path[Platform::kMaxPathBytes + 1];
  size_t length = std::strlen(OutName);
  bool appendSeparator = (Attributes & Platform::AttributeDirectory) && length > 0 &&
                         OutName[length - 1] != '\\';
  if (Platform::Utf16Length(OutName) + (appendSeparator ? 1 : 0) > Platform::kMaxPathUnits)
    return uzWriteError;
  std::memcpy(path, OutName, length + 1);
  if (appendSeparator) {
    path[length++] = '\\';
    path[length] = '\0';
  }
  bool isFolder = length > 0 && path[length - 1] == '\\';
  TScratchOutput output;
  Platform::ErrorCode created = isFolder ? Platform::ErrorPathNotFound : output.Create(path);
  if (created == Platform::ErrorPathNotFound || isFolder) {
    char walk[sizeof path];
    std::memcpy(walk, path, length + 1);
    WalkFolders(walk);
    if (isFolder) return uzOk;  // no data read, no time, no attributes
    created = output.Create(path);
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
  WrittenSize = 0;
  WriteLimit = sizes.declaredKnown ? sizes.declared : kNoWriteLimit;
  WriteLimitPassed = false;

  // 10-11. Decode (an entry without data is an empty file, whatever its
  //    method), then the descriptor's CRC-32 when the header deferred it.
  const bool dataReadDirect = local.method == 0 || sizes.empty;
  int32_t result = sizes.empty ? CopyStored() : RunDecoder(local.method);
  TDataDescriptor descriptor = {};
  if (result == uzOk && (local.flags & kFlagDataDescriptor)) {
    descriptor = ReadDescriptor(dataReadDirect, sizes.fromDescriptor);
    expectedCrc = descriptor.crc32;
  }
  // Output past the declared size, data that ran out, and output of another
  // size than declared before the data all fail, whatever the CRC-32 says.
  if (result == uzWriteError && WriteLimitPassed) result = uzArchiveError;
  if (result == uzOk && InputExhausted) result = uzReadError;
  if (result == uzOk && sizes.declaredKnown && WrittenSize != sizes.declared) result = uzArchiveError;

  // 12. Close up; the time is restored whatever the outcome.
  CrcValue = ~CrcValue;
  scope.ReleaseArchive();
  SetDosTime(OutFile, local.dosDate, local.dosTime);
  OutFile.Close();

  // 13. Outcome: only a checked entry that nobody aborted stays.
  if (result == uzOk && expectedCrc != CrcValue) result = uzCrcError;
  if (result == uzOk && sizes.fromDescriptor) {
    // Sizes that only the descriptor gives: the output must have its size;
    // stored data of unknown length was taken as empty, which only a
    // descriptor found right at the data, with its signature, bears out.
    if (descriptor.uncompressedSize != kZip64Marker && WrittenSize != descriptor.uncompressedSize)
      result = uzArchiveError;
    if (local.method == 0 &&
        (descriptor.first != kDescriptorSignature || descriptor.compressedSize != 0))
      result = uzArchiveError;
  }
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
  // Only now does the entry take its name; on failure the scratch file goes.
  if (result == uzOk && output.Commit(path) != 0) result = uzWriteError;
  if (result == uzOk) Platform::SetAttributes(OutName, Attributes);
  return result;
}

}  // namespace

int32_t UnzipEntry(const char* ArchiveName, const char* OutName, uint16_t Attributes,
                   int32_t HeaderOffset, uint16_t NotifyWindow, int16_t NotifyCode,
                   const TDirectorySizes* DirectorySizes) {
  return ExtractEntry(nullptr, ArchiveName, OutName, Attributes, HeaderOffset, NotifyWindow,
                      NotifyCode, DirectorySizes);
}

int32_t UnzipEntryFrom(Platform::File& Archive, const char* OutName, uint16_t Attributes,
                       int32_t HeaderOffset, uint16_t NotifyWindow, int16_t NotifyCode,
                       const TDirectorySizes* DirectorySizes) {
  return ExtractEntry(&Archive, nullptr, OutName, Attributes, HeaderOffset, NotifyWindow,
                      NotifyCode, DirectorySizes);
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
