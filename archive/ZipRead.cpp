// Archive check and central-directory walk.
#include "archive/ZipRead.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "archive/entry_names.h"
#include "engine/little_endian.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50u;    // "PK\3\4"
constexpr uint32_t kCentralSignature = 0x02014B50u;  // "PK\1\2"
constexpr uint32_t kEndSignature = 0x06054B50u;      // "PK\5\6"
constexpr uint32_t kCentralFixedSize = 46;
constexpr uint32_t kEndFixedSize = 22;
constexpr uint32_t kSearchWindow = 4096;
constexpr uint8_t kHostMsDos = 0;


bool ReadAt(Platform::File& file, int64_t offset, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  return file.Seek(offset) == 0 && file.Read(buffer, count, got) == 0;
}

// An end-of-central-directory record found by the search.
struct TEndRecord {
  int64_t Pos;
  uint16_t Entries;        // records in total
  uint32_t DirSize;
  uint32_t DirOffset;
  uint16_t CommentLength;
};

TEndRecord DecodeEndRecord(const uint8_t* p, int64_t pos) {
  return {pos, Get16(p + 10), Get32(p + 12), Get32(p + 16), Get16(p + 20)};
}

// An archive comment may hold the bytes of an end signature (another
// archive's end record, or any data). A candidate whose directory offset
// names a central record (or, with no entries, the end record itself) is
// the end record; one whose comment merely reaches the end of the file is
// taken only when no candidate nearer the start names its directory, since
// an archive stored at the end of a comment has such an end record too.
bool NamesItsDirectory(Platform::File& file, int64_t size, const TEndRecord& end) {
  if (end.Entries == 0 && int64_t(end.DirOffset) == end.Pos) return true;
  if (int64_t(end.DirOffset) + 4 > size) return false;
  uint8_t signature[4];
  uint32_t got = 0;
  return ReadAt(file, end.DirOffset, signature, sizeof signature, got) && got == 4 &&
         Get32(signature) == kCentralSignature;
}

bool CommentReachesTheEnd(int64_t size, const TEndRecord& end) {
  return end.Pos + kEndFixedSize + end.CommentLength == size;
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
    if (w >= kEndFixedSize) {
      for (int64_t i = int64_t(w) - kEndFixedSize; i >= 0; --i) {
        if (Get32(window.get() + i) != kEndSignature) continue;
        TEndRecord candidate = DecodeEndRecord(window.get() + i, start + i);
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
    start -= int64_t(w) - kEndFixedSize;
    if (start < 0) start = 0;
  }
}

}  // namespace

bool IsSfxExecutable(const uint8_t first10[10], Platform::File& file) {
  int64_t pages = Get16(first10 + 4);
  int64_t lastPageBytes = Get16(first10 + 2);
  int64_t imageEnd = lastPageBytes == 0 ? pages * 512 : (pages - 1) * 512 + lastPageBytes;
  if (imageEnd <= 0) return false;
  uint8_t probe[10] = {};
  uint32_t got = 0;
  if (!ReadAt(file, imageEnd, probe, sizeof probe, got) || got < 4) return false;
  return Get32(probe) == kLocalSignature || (got >= 5 && Get32(probe + 1) == kLocalSignature);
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
  if (got == 10 && Get32(first) == kLocalSignature) return true;
  if (got > 2 && first[0] == 'M' && first[1] == 'Z') return IsSfxExecutable(first, file);
  return false;
}

int32_t FindFirstInZip(const char* path, TZipSearchRec& record) {
  record.Buffer = nullptr;
  record.Directory = {};
  Platform::File file;
  int64_t size = 0;
  if (file.OpenRead(path) != 0 || file.Size(size) != 0 || size == 0) return -1;

  TEndRecord end = {};
  if (!FindEndRecord(file, size, end)) return -1;
  const int64_t endPos = end.Pos;
  const uint32_t dirOffset = end.DirOffset;
  record.Directory.EndRecordFound = true;
  record.Directory.DeclaredEntries = end.Entries;
  record.Directory.DeclaredSize = end.DirSize;
  record.Directory.Offset = dirOffset;
  record.Directory.EndRecordEnd = uint32_t(endPos + kEndFixedSize + end.CommentLength);
  if (endPos < int64_t(kCentralFixedSize)) return -2;

  // A directory offset past the end record (a damaged archive) gives a
  // negative span: nothing is allocated or read with it.
  int64_t span = endPos - int64_t(dirOffset) + 4;
  if (span <= 0) return -1;
  auto* buffer = new (std::nothrow) TZipWalkBuffer;
  if (buffer == nullptr) return -1;
  record.BufSize = span >= kWindowedBufSize ? kWindowedBufSize : uint16_t(span);
  record.BufPos = 0;
  uint32_t got = 0;
  if (!ReadAt(file, dirOffset, buffer->Bytes, record.BufSize, got)) {
    delete buffer;
    return -1;
  }
  buffer->Valid = uint16_t(got);
  buffer->NextRead = int64_t(dirOffset) + got;
  if (record.BufSize == kWindowedBufSize) buffer->Archive = std::move(file);
  record.Buffer = buffer;

  int32_t result = ParseDirectoryEntry(record);
  if (result != 0) CloseZipSearch(record);
  return result;
}

int32_t FindNextInZip(TZipSearchRec& record) {
  if (record.Buffer == nullptr) return -2;
  int32_t result = ParseDirectoryEntry(record);
  if (result != 0) CloseZipSearch(record);
  return result;
}

void CloseZipSearch(TZipSearchRec& record) {
  delete record.Buffer;  // closes the archive of a windowed walk
  record.Buffer = nullptr;
}

bool WalkCoveredTheDirectory(const TZipSearchRec& record) {
  const TZipDirectoryTally& d = record.Directory;
  if (!d.EndRecordFound) return false;
  // All ones in a field defer it to a ZIP64 record, which this walk does not
  // read: such a field promises nothing here.
  bool entriesCovered = d.DeclaredEntries == 0xFFFFu || d.ListedEntries >= d.DeclaredEntries;
  bool bytesCovered = d.DeclaredSize == 0xFFFFFFFFu || d.ListedBytes >= d.DeclaredSize;
  return entriesCovered && bytesCovered;
}

int32_t ParseDirectoryEntry(TZipSearchRec& record) {
  TZipWalkBuffer& buffer = *record.Buffer;
  const bool windowed = record.BufSize == kWindowedBufSize;
  auto remaining = [&] { return uint32_t(buffer.Valid > record.BufPos ? buffer.Valid - record.BufPos : 0); };
  auto recordLength = [&](const uint8_t* p) {
    return kCentralFixedSize + Get16(p + 28) + Get16(p + 30) + Get16(p + 32);
  };

  // Windowed mode: slide the unread bytes to the front and read on behind them.
  if (windowed) {
    const uint8_t* p = buffer.Bytes + record.BufPos;
    if (remaining() < kCentralFixedSize || remaining() < recordLength(p)) {
      uint32_t kept = remaining();
      std::memmove(buffer.Bytes, buffer.Bytes + record.BufPos, kept);
      uint32_t got = 0;
      if (buffer.Archive.Read(buffer.Bytes + kept, kWindowedBufSize - kept, got) != 0) return 1;
      buffer.Valid = uint16_t(kept + got);
      buffer.NextRead += got;
      record.BufPos = 0;
    }
  }

  const uint8_t* p = buffer.Bytes + record.BufPos;
  if (remaining() >= 4 && Get32(p) == kEndSignature) return 1;
  if (remaining() < kCentralFixedSize || Get32(p) != kCentralSignature) return 1;
  uint32_t length = recordLength(p);
  uint32_t nameLength = Get16(p + 28);
  uint32_t keptName = std::min<uint32_t>(nameLength, sizeof record.Name - 1);
  // A record longer than the window (a long comment, extra field or name)
  // can never lie whole in it: its fixed part and the part of its name that
  // is kept are decoded from the window, the rest is stepped over in the file.
  bool stepOver = windowed && length > kWindowedBufSize;
  if (remaining() < (stepOver ? kCentralFixedSize + keptName : length)) return 1;
  if (stepOver) {
    int64_t next = buffer.NextRead - remaining() + length;
    if (buffer.Archive.Seek(next) != 0) return 1;
    buffer.NextRead = next;
  }

  record.UncompressedSize = int32_t(Get32(p + 24));
  record.CompressedSize = int32_t(Get32(p + 20));
  record.Attributes = p[5] == kHostMsDos ? p[38] : 0;
  record.DateTime = uint32_t(Get16(p + 14)) << 16 | Get16(p + 12);
  record.Crc32 = Get32(p + 16);
  record.Flags = Get16(p + 8);
  record.HeaderOffset = int32_t(Get32(p + 42));
  record.Method = Get16(p + 10);

  // Decoded once, here, where the name's bytes and the flag that says how to
  // read them meet; the 259-character limit counts the decoded characters. A
  // record stepped over has at least the kept part of its name in the window.
  const uint32_t nameBytes = std::min<uint32_t>(nameLength, remaining() - kCentralFixedSize);
  const std::string name = DecodeEntryName(p + kCentralFixedSize, nameBytes, record.Flags);
  size_t n = 0;
  for (; n < name.size() && n < sizeof record.Name - 1; ++n)
    record.Name[n] = name[n] == '/' ? '\\' : name[n];
  record.Name[n] = '\0';

  ++record.Directory.ListedEntries;
  record.Directory.ListedBytes += length;
  if (stepOver) {
    buffer.Valid = 0;  // the next call reads on from the record's end
    record.BufPos = 0;
  } else {
    record.BufPos = uint16_t(record.BufPos + length);
  }
  return 0;
}
