// Archive check and central-directory walk.
#include "archive/ZipRead.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "archive/entry_names.h"
#include "engine/little_endian.h"
#include "engine/zip_extra.h"
#include "engine/zip_records.h"

namespace {

namespace Local = LocalFileHeader;
namespace Central = CentralFileHeader;
namespace End = EndOfCentralDirectory;
namespace End64 = Zip64EndOfCentralDirectory;
namespace Locator = Zip64EndLocator;

constexpr uint32_t kSearchWindow = 4096;
constexpr uint8_t kHostMsDos = 0;
// The fields of an executable's MS-DOS header that give the image's length.
constexpr uint32_t kMzBytesOnLastPage = 2;  // 0: the last 512-byte page is full
constexpr uint32_t kMzPagesInFile = 4;

bool ReadAt(Platform::File& file, int64_t offset, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  return file.Seek(offset) == 0 && file.Read(buffer, count, got) == 0;
}

// An end-of-central-directory record found by the search, with the fields
// that hold ZIP64 markers taken from the ZIP64 end record.
struct TEndRecord {
  int64_t Pos;
  uint64_t Entries;        // records in total
  uint64_t DirSize;
  uint64_t DirOffset;
  uint16_t CommentLength;
};

// Where the end record's fields hold markers, the ZIP64 end record that the
// locator right before it names gives their values; without a locator, or
// with one that names no ZIP64 end record, the fields say what they say.
void ResolveZip64End(Platform::File& file, TEndRecord& end, bool entriesMarked, bool sizeMarked,
                     bool offsetMarked) {
  const int64_t locatorPos = end.Pos - int64_t(Locator::kFixedSize);
  if (!(entriesMarked || sizeMarked || offsetMarked) || locatorPos < int64_t(End64::kFixedSize))
    return;
  uint8_t locator[Locator::kFixedSize];
  uint32_t got = 0;
  if (!ReadAt(file, locatorPos, locator, sizeof locator, got) || got != sizeof locator ||
      Get32(locator) != Locator::kSignature)
    return;
  // The ZIP64 end record lies whole before the locator.
  const uint64_t at = Get64(locator + Locator::kOffsetOfZip64End);
  uint8_t record[End64::kFixedSize];
  if (at > uint64_t(locatorPos) - End64::kFixedSize ||
      !ReadAt(file, int64_t(at), record, sizeof record, got) || got != sizeof record ||
      Get32(record) != End64::kSignature)
    return;
  if (entriesMarked) end.Entries = Get64(record + End64::kTotalEntries);
  if (sizeMarked) end.DirSize = Get64(record + End64::kSizeOfCentralDirectory);
  if (offsetMarked) end.DirOffset = Get64(record + End64::kOffsetOfCentralDirectory);
}

TEndRecord DecodeEndRecord(Platform::File& file, const uint8_t* p, int64_t pos) {
  const uint16_t entries = Get16(p + End::kTotalEntries);
  const uint32_t size = Get32(p + End::kSizeOfCentralDirectory);
  const uint32_t offset = Get32(p + End::kOffsetOfCentralDirectory);
  TEndRecord end = {pos, entries, size, offset, Get16(p + End::kCommentLength)};
  ResolveZip64End(file, end, entries == kZip64EntriesMarker, size == kZip64Marker,
                  offset == kZip64Marker);
  return end;
}

// An archive comment may hold the bytes of an end signature (another
// archive's end record, or any data). A candidate whose directory offset
// names a central record (or, with no entries, the end record itself) is
// the end record; one whose comment merely reaches the end of the file is
// taken only when no candidate nearer the start names its directory, since
// an archive stored at the end of a comment has such an end record too.
bool NamesItsDirectory(Platform::File& file, int64_t size, const TEndRecord& end) {
  if (end.Entries == 0 && end.DirOffset == uint64_t(end.Pos)) return true;
  if (end.DirOffset > uint64_t(size) || size - int64_t(end.DirOffset) < 4) return false;
  uint8_t signature[4];
  uint32_t got = 0;
  return ReadAt(file, int64_t(end.DirOffset), signature, sizeof signature, got) && got == 4 &&
         Get32(signature) == Central::kSignature;
}

bool CommentReachesTheEnd(int64_t size, const TEndRecord& end) {
  return end.Pos + End::kFixedSize + end.CommentLength == size;
}

// Searches backwards from the end of the file, in overlapping 4 KB windows,
// for the end-of-central-directory record (see NamesItsDirectory); false on
// a failed read or no such record.
bool FindEndRecord(Platform::File& file, int64_t size, TEndRecord& found) {
  uint32_t w = size <= kSearchWindow ? uint32_t(size) : kSearchWindow;
  int64_t start = size - w;
  std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[w]);
  if (!window) return false;
  bool haveFallback = false;  // the candidate nearest the end whose comment reaches it
  for (;;) {
    uint32_t got = 0;
    if (!ReadAt(file, start, window.get(), w, got) || got != w) return false;
    bool last = start == 0;
    if (w >= End::kFixedSize) {
      for (int64_t i = int64_t(w) - End::kFixedSize; i >= 0; --i) {
        if (Get32(window.get() + i) != End::kSignature) continue;
        TEndRecord candidate = DecodeEndRecord(file, window.get() + i, start + i);
        if (NamesItsDirectory(file, size, candidate)) {
          found = candidate;
          return true;
        }
        if (!haveFallback && CommentReachesTheEnd(size, candidate)) {
          found = candidate;
          haveFallback = true;
        }
      }
    }
    if (last) return haveFallback;
    start -= int64_t(w) - End::kFixedSize;
    if (start < 0) start = 0;
  }
}

}  // namespace

bool IsSfxExecutable(const uint8_t first10[10], Platform::File& file) {
  int64_t pages = Get16(first10 + kMzPagesInFile);
  int64_t lastPageBytes = Get16(first10 + kMzBytesOnLastPage);
  int64_t imageEnd = lastPageBytes == 0 ? pages * 512 : (pages - 1) * 512 + lastPageBytes;
  if (imageEnd <= 0) return false;
  uint8_t probe[10] = {};
  uint32_t got = 0;
  if (!ReadAt(file, imageEnd, probe, sizeof probe, got) || got < 4) return false;
  return Get32(probe) == Local::kSignature || (got >= 5 && Get32(probe + 1) == Local::kSignature);
}

bool IsZipArchive(const char* path) {
  if (std::strchr(path, '.') == nullptr) return false;
  std::string copy(path);
  if (!copy.empty() && copy.back() == '\\') copy.pop_back();
  if (Platform::SetCurrentFolder(copy.c_str()) == 0) return false;  // a folder
  Platform::File file;
  if (file.OpenRead(copy.c_str()) != 0) return false;
  uint8_t first[10] = {};
  uint32_t got = 0;
  if (file.Read(first, sizeof first, got) != 0) return false;
  if (got == 10 && Get32(first) == Local::kSignature) return true;
  if (got > 2 && first[0] == 'M' && first[1] == 'Z') return IsSfxExecutable(first, file);
  return false;
}

int32_t FindFirstInZip(const char* path, TZipSearchRec& record) {
  record.Buffer = nullptr;
  record.Directory = {};
  Platform::File file;
  int64_t size = 0;
  if (file.OpenRead(path) != 0 || file.Size(size) != 0 || size == 0) return kZipUnreadable;

  TEndRecord end = {};
  if (!FindEndRecord(file, size, end)) return kZipUnreadable;
  const int64_t endPos = end.Pos;
  record.Directory.EndRecordFound = true;
  record.Directory.DeclaredEntries = end.Entries;
  record.Directory.DeclaredSize = end.DirSize;
  record.Directory.Offset = end.DirOffset;
  record.Directory.EndRecordEnd = endPos + End::kFixedSize + end.CommentLength;
  if (endPos < int64_t(Central::kFixedSize)) return kZipNoRoomForDirectory;

  // A directory offset past the end record (a damaged archive) gives no
  // span: nothing is allocated or read with it.
  if (end.DirOffset >= uint64_t(endPos) + 4) return kZipUnreadable;
  const int64_t dirOffset = int64_t(end.DirOffset);
  int64_t span = endPos - dirOffset + 4;
  auto* buffer = new (std::nothrow) TZipWalkBuffer;
  if (buffer == nullptr) return kZipUnreadable;
  record.BufSize = span >= kWindowedBufSize ? kWindowedBufSize : uint16_t(span);
  record.BufPos = 0;
  uint32_t got = 0;
  if (!ReadAt(file, dirOffset, buffer->Bytes, record.BufSize, got)) {
    delete buffer;
    return kZipUnreadable;
  }
  buffer->Valid = uint16_t(got);
  buffer->NextRead = dirOffset + got;
  if (record.BufSize == kWindowedBufSize) buffer->Archive = std::move(file);
  record.Buffer = buffer;

  int32_t result = ParseDirectoryEntry(record);
  if (result != kZipEntryFound) CloseZipSearch(record);
  return result;
}

int32_t FindNextInZip(TZipSearchRec& record) {
  if (record.Buffer == nullptr) return kZipNoWalkOpen;
  int32_t result = ParseDirectoryEntry(record);
  if (result != kZipEntryFound) CloseZipSearch(record);
  return result;
}

void CloseZipSearch(TZipSearchRec& record) {
  delete record.Buffer;  // closes the archive of a windowed walk
  record.Buffer = nullptr;
}

bool WalkCoveredTheDirectory(const TZipSearchRec& record) {
  const TZipDirectoryTally& d = record.Directory;
  if (!d.EndRecordFound) return false;
  return d.ListedEntries >= d.DeclaredEntries && d.ListedBytes >= d.DeclaredSize;
}

namespace {

uint32_t HeldAfter(const TZipSearchRec& record) {
  const TZipWalkBuffer& buffer = *record.Buffer;
  return uint32_t(buffer.Valid > record.BufPos ? buffer.Valid - record.BufPos : 0);
}

uint32_t RecordLength(const uint8_t* p) {
  return Central::kFixedSize + Get16(p + Central::kFileNameLength) +
         Get16(p + Central::kExtraFieldLength) + Get16(p + Central::kFileCommentLength);
}

// Windowed mode: when the next record does not lie whole in the window, the
// unread bytes slide to the front and the window reads on behind them. False
// when the read fails.
bool RefillWindow(TZipSearchRec& record) {
  TZipWalkBuffer& buffer = *record.Buffer;
  const uint32_t kept = HeldAfter(record);
  if (kept >= Central::kFixedSize && kept >= RecordLength(buffer.Bytes + record.BufPos))
    return true;
  std::memmove(buffer.Bytes, buffer.Bytes + record.BufPos, kept);
  uint32_t got = 0;
  if (buffer.Archive.Read(buffer.Bytes + kept, kWindowedBufSize - kept, got) != 0) return false;
  buffer.Valid = uint16_t(kept + got);
  buffer.NextRead += got;
  record.BufPos = 0;
  return true;
}

// Decodes the central record at `p`, of which `held` bytes lie in the
// buffer (at least its fixed part and the kept part of its name), into the
// walk's record.
void DecodeRecord(TZipSearchRec& record, const uint8_t* p, uint32_t held) {
  const uint32_t nameLength = Get16(p + Central::kFileNameLength);
  const uint32_t keptName = std::min<uint32_t>(nameLength, sizeof record.Name - 1);
  record.Attributes =
      p[Central::kVersionMadeByHost] == kHostMsDos ? p[Central::kExternalFileAttributes] : 0;
  record.DateTime = uint32_t(Get16(p + Central::kLastModFileDate)) << 16 |
                    Get16(p + Central::kLastModFileTime);
  record.Crc32 = Get32(p + Central::kCrc32);
  record.Flags = Get16(p + Central::kGeneralPurposeFlags);
  record.Method = Get16(p + Central::kCompressionMethod);

  // The name's bytes and, where the window holds it whole, the extra field,
  // whose Zip64 block and Unicode Path change what the record says. A record
  // stepped over has at least the kept part of its name in the window.
  const uint8_t* rawName = p + Central::kFixedSize;
  const uint32_t nameBytes = std::min<uint32_t>(nameLength, held - Central::kFixedSize);
  const uint32_t extraLength = Get16(p + Central::kExtraFieldLength);
  const bool extraHeld = Central::kFixedSize + nameLength + extraLength <= held;
  const uint8_t* extra = extraHeld ? rawName + nameLength : nullptr;
  const uint32_t extraBytes = extraHeld ? extraLength : 0;
  const uint32_t offset = Get32(p + Central::kRelativeOffsetOfLocalHeader);
  const TZip64Fields values = ResolveZip64(extra, extraBytes, Get32(p + Central::kUncompressedSize),
                                           Get32(p + Central::kCompressedSize), &offset);
  record.UncompressedSize = values.Uncompressed;
  record.CompressedSize = values.Compressed;
  record.HeaderOffset = values.Offset;

  // Decoded once, here, where the name's bytes and what says how to read
  // them meet; the 259-character limit counts the decoded characters.
  const std::string unicodePath =
      nameBytes == nameLength ? UnicodePathName(extra, extraBytes, rawName, nameLength) : "";
  const std::string name =
      EntryNameOf(rawName, nameBytes, record.Flags, unicodePath);
  size_t n = 0;
  for (; n < name.size() && n < sizeof record.Name - 1; ++n)
    record.Name[n] = name[n] == '/' ? '\\' : name[n];
  record.Name[n] = '\0';
  record.RawNameLength = uint16_t(nameLength);
  std::memcpy(record.RawName, rawName, keptName);
}

}  // namespace

int32_t ParseDirectoryEntry(TZipSearchRec& record) {
  TZipWalkBuffer& buffer = *record.Buffer;
  const bool windowed = record.BufSize == kWindowedBufSize;
  if (windowed && !RefillWindow(record)) return kZipNoEntry;

  const uint8_t* p = buffer.Bytes + record.BufPos;
  const uint32_t held = HeldAfter(record);
  if (held >= 4 && Get32(p) == End::kSignature) return kZipNoEntry;
  if (held < Central::kFixedSize || Get32(p) != Central::kSignature) return kZipNoEntry;
  const uint32_t length = RecordLength(p);
  const uint32_t keptName =
      std::min<uint32_t>(Get16(p + Central::kFileNameLength), sizeof record.Name - 1);
  // A record longer than the window (a long comment, extra field or name)
  // can never lie whole in it: its fixed part and the part of its name that
  // is kept are decoded from the window, the rest is stepped over in the file.
  const bool stepOver = windowed && length > kWindowedBufSize;
  if (held < (stepOver ? Central::kFixedSize + keptName : length)) return kZipNoEntry;
  if (stepOver) {
    int64_t next = buffer.NextRead - held + length;
    if (buffer.Archive.Seek(next) != 0) return kZipNoEntry;
    buffer.NextRead = next;
  }

  DecodeRecord(record, p, held);
  ++record.Directory.ListedEntries;
  record.Directory.ListedBytes += length;
  if (stepOver) {
    buffer.Valid = 0;  // the next call reads on from the record's end
    record.BufPos = 0;
  } else {
    record.BufPos = uint16_t(record.BufPos + length);
  }
  return kZipEntryFound;
}
