// UnzipEntry: one entry from its local header to a checked, dated output file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/bit_input.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/local_header.h"
#include "engine/methods.h"
#include "engine/unzip.h"
#include "engine/zip_records.h"
#include "platform/utf8.h"

namespace {

constexpr uint32_t kSupportedMethods = DecodedMethodSet();
constexpr uint32_t kStaleBusyMs = 30000;
constexpr uint16_t kFlagEncrypted = 1;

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
  bool tooLarge;        // a size or the offset needs more than the engine's 32 bits
  uint32_t declared;    // the size the output must have, unless fromDescriptor
};

// Sets CompSize and UncompSize. Where the local header defers the sizes,
// the directory's serve in their place; without them a stored entry's data
// is taken as empty (its length is unknown) and other methods end by their
// own end of data, the input never being declared used up before the end
// of the archive file. A size of all ones that no Zip64 field resolved is
// that many bytes, like any other size.
TEntrySizes TakeSizes(const TLocalHeader& local, const TDirectoryRecord* directory) {
  TEntrySizes sizes = {};
  sizes.deferred = (local.Flags & kFlagDataDescriptor) && local.CompressedSize == 0;
  uint64_t compressed = local.CompressedSize;
  uint64_t declared = local.UncompressedSize;
  if (sizes.deferred && directory != nullptr) {
    compressed = directory->Compressed;
    declared = directory->Uncompressed;
  }
  sizes.tooLarge = compressed > kLargestEntryValue || declared > kLargestEntryValue ||
                   uint64_t(local.HeaderOffset) > kLargestEntryValue;
  if (sizes.tooLarge) return sizes;
  sizes.declared = uint32_t(declared);
  CompSize = int32_t(uint32_t(compressed));
  UncompSize = int32_t(sizes.declared);
  if (sizes.deferred && directory != nullptr) {
    if (local.Method != 0) CompSize = kDeferredSize;
  } else if (sizes.deferred) {
    sizes.fromDescriptor = true;
    if (local.Method != 0) {
      CompSize = kDeferredSize;
      UncompSize = kDeferredSize;
    }
  }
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

// A data descriptor: the CRC-32 that replaces the header's, and the sizes.
struct TDataDescriptor {
  bool signature;
  uint32_t crc32;
  uint64_t compressedSize;    // read only when asked for
  uint64_t uncompressedSize;
  uint32_t next;              // the word after an unsigned one, read only for stored data
};

// The words of a descriptor, taken from the input as they are first asked
// for, so that no more is read than the form in hand needs.
class TDescriptorWords {
 public:
  explicit TDescriptorWords(bool zip64) : sizeWords_(zip64 ? 2 : 1) {}
  uint32_t Word(int i) {
    while (taken_ <= i) words_[taken_++] = TakeDescriptorWord();
    return words_[i];
  }
  // A size at word i: 4 bytes, or 8 after a Zip64 local header.
  uint64_t Size(int i) {
    return sizeWords_ == 1 ? Word(i) : uint64_t(Word(i)) | uint64_t(Word(i + 1)) << 32;
  }
  int SizeWords() const { return sizeWords_; }

 private:
  static constexpr int kMostWords = 7;  // signature, CRC-32, two 8-byte sizes, the next word
  uint32_t words_[kMostWords] = {};
  int taken_ = 0;
  const int sizeWords_;
};

// True for the signature of a record that may follow an entry's data.
bool IsRecordSignature(uint32_t word) {
  return word == LocalFileHeader::kSignature || word == CentralFileHeader::kSignature ||
         word == EndOfCentralDirectory::kSignature ||
         word == Zip64EndOfCentralDirectory::kSignature;
}

// Reads the data descriptor that follows the entry's data: after data read
// straight from the file (stored, or no data at all) from the file's
// position, else from the next byte boundary of the decoder's bit stream.
// Its signature is optional: a first word other than the signature is the
// CRC-32. A CRC-32 that equals the signature leaves both forms open, and the
// one whose uncompressed size is the output's is taken.
TDataDescriptor ReadDescriptor(bool dataReadDirect, bool withSizes, bool zip64) {
  if (dataReadDirect) {
    ResetBitInput();
    SlidePos = 0;
  } else {
    DumpBits(BitCount & 7);
  }
  ReadingDescriptor = true;
  TDescriptorWords words(zip64);
  const uint32_t computedCrc = ~CrcValue;
  bool signature = words.Word(0) == DataDescriptor::kSignature;
  if (signature && computedCrc == DataDescriptor::kSignature)
    signature = words.Word(1) == computedCrc && words.Size(2 + words.SizeWords()) == WrittenSize;
  const int crcWord = signature ? 1 : 0;
  TDataDescriptor d = {};
  d.signature = signature;
  d.crc32 = words.Word(crcWord);
  if (withSizes) {
    d.compressedSize = words.Size(crcWord + 1);
    d.uncompressedSize = words.Size(crcWord + 1 + words.SizeWords());
    // Stored data of unknown length: what follows tells an unsigned
    // descriptor from data (see the entry's outcome).
    if (dataReadDirect && !signature) d.next = words.Word(crcWord + 1 + 2 * words.SizeWords());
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
      char name[kNameLength + 1] = "~00000000.tmp";
      for (std::uint32_t digit = 8, value = NextSequence(); digit > 0; --digit, value >>= 4)
        name[digit] = "0123456789abcdef"[value & 0xF];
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

// Makes the entry's output: for a file entry the scratch file of `path`,
// after the folders of its path where they are missing; for a folder entry
// (a name ending in "\", or the folder attribute) the folder itself, with
// `isFolder` set. `path` receives OutName with the separator a folder entry
// lacks. The path is UTF-8; its limit counts characters as Windows does, in
// UTF-16 units, and a path within it fits the buffer (at most 3 bytes a unit).
int32_t CreateOutput(const char* OutName, uint16_t Attributes,
                     char (&path)[Platform::kMaxPathBytes + 1], TScratchOutput& output,
                     bool& isFolder) {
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
  isFolder = length > 0 && path[length - 1] == '\\';
  Platform::ErrorCode created = isFolder ? Platform::ErrorPathNotFound : output.Create(path);
  if (created == Platform::ErrorPathNotFound || isFolder) {
    char walk[Platform::kMaxPathBytes + 1];
    std::memcpy(walk, path, length + 1);
    WalkFolders(walk);
    if (isFolder) return uzOk;
    created = output.Create(path);
  }
  return created == 0 ? uzOk : uzWriteError;
}

}  // namespace

uint32_t SupportedMethods() { return kSupportedMethods; }

namespace {

// UnzipEntry and UnzipEntryFrom: `heldArchive` null opens `ArchiveName`.
int32_t ExtractEntry(Platform::File* heldArchive, const char* ArchiveName, const char* OutName,
                     uint16_t Attributes, int32_t HeaderOffset, uint16_t NotifyWindowArg,
                     int16_t NotifyCodeArg, const TDirectoryRecord* Directory) {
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
  TLocalHeader local;
  if (HeaderOffset < 0 || !ReadLocalHeader(InFile, HeaderOffset, local)) return uzArchiveError;

  // 5. Sizes; a streaming writer leaves them to the data descriptor, and
  //    the directory record (when the caller gives it) declares them ahead.
  TEntrySizes sizes = TakeSizes(local, Directory);
  uint32_t expectedCrc = sizes.deferred ? 0 : local.Crc32;
  EntryFlags = local.Flags;

  // 6. Refuse what cannot be decoded before any output exists.
  if (local.Method >= 32 || (kSupportedMethods & (1u << local.Method)) == 0) return uzUnsupported;
  if (local.Flags & kFlagEncrypted) return uzEncrypted;
  if (sizes.tooLarge) return uzUnsupported;

  // 7. Position at the data (where reading the header left the file).
  ConsumedSize = 0;

  // 8. The output file, or the folder that a folder entry names.
  char path[Platform::kMaxPathBytes + 1];
  TScratchOutput output;
  bool isFolder = false;
  const int32_t created = CreateOutput(OutName, Attributes, path, output, isFolder);
  // A folder entry ends here: no data read, no time, no attributes.
  if (created != uzOk || isFolder) return created;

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
  WriteLimit = sizes.fromDescriptor ? kNoWriteLimit : sizes.declared;
  WriteLimitPassed = false;

  // 10-11. Decode (an entry without data is an empty file, whatever its
  //    method), then the descriptor's CRC-32 when the header deferred it.
  const bool dataReadDirect = local.Method == 0 || sizes.empty;
  int32_t result = sizes.empty ? CopyStored() : RunDecoder(local.Method);
  TDataDescriptor descriptor = {};
  if (result == uzOk && (local.Flags & kFlagDataDescriptor)) {
    descriptor = ReadDescriptor(dataReadDirect, sizes.fromDescriptor, local.Zip64);
    expectedCrc = descriptor.crc32;
  }
  // Output past the declared size, data that ran out, and output of another
  // size than declared before the data all fail, whatever the CRC-32 says.
  if (result == uzWriteError && WriteLimitPassed) result = uzArchiveError;
  if (result == uzOk && InputExhausted) result = uzReadError;
  if (result == uzOk && !sizes.fromDescriptor && WrittenSize != sizes.declared)
    result = uzArchiveError;

  // 12. Close up; the time is restored whatever the outcome.
  CrcValue = ~CrcValue;
  scope.ReleaseArchive();
  SetDosTime(OutFile, local.DosDate, local.DosTime);
  OutFile.Close();

  // 13. Outcome: only a checked entry that nobody aborted stays.
  if (result == uzOk && expectedCrc != CrcValue) result = uzCrcError;
  // The directory record's CRC-32 of a deferred entry must be the data's, as the descriptor's is.
  if (result == uzOk && sizes.deferred && Directory != nullptr && Directory->Crc32 != CrcValue)
    result = uzArchiveError;
  if (result == uzOk && sizes.fromDescriptor) {
    // Sizes that only the descriptor gives: the output must have its size;
    // stored data of unknown length was taken as empty, which only a
    // descriptor found right at the data, declaring no data, bears out.
    // Without its signature such a descriptor is twelve zero bytes, as zero
    // data would be: the next record must then start right behind it.
    if (WrittenSize != descriptor.uncompressedSize) result = uzArchiveError;
    if (local.Method == 0 && (descriptor.compressedSize != 0 ||
                              (!descriptor.signature && !IsRecordSignature(descriptor.next))))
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
                   const TDirectoryRecord* Directory) {
  return ExtractEntry(nullptr, ArchiveName, OutName, Attributes, HeaderOffset, NotifyWindow,
                      NotifyCode, Directory);
}

int32_t UnzipEntryFrom(Platform::File& Archive, const char* OutName, uint16_t Attributes,
                       int32_t HeaderOffset, uint16_t NotifyWindow, int16_t NotifyCode,
                       const TDirectoryRecord* Directory) {
  return ExtractEntry(&Archive, nullptr, OutName, Attributes, HeaderOffset, NotifyWindow,
                      NotifyCode, Directory);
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
