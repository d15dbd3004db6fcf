// Archive check and central-directory walk.
#include "archive/ZipRead.h"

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

// Searches backwards from the end of the file, in overlapping 4 KB windows,
// for the end-of-central-directory record. Fills its position and the
// directory offset it names; false on a failed read or no record.
bool FindEndRecord(Platform::File& file, int64_t size, int64_t& endPos, uint32_t& dirOffset) {
  uint32_t w = size <= kSearchWindow ? uint32_t(size) : kSearchWindow;
  int64_t start = size - w;
  std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[w]);
  if (!window) return false;
  for (;;) {
    uint32_t got = 0;
    if (!ReadAt(file, start, window.get(), w, got) || got != w) return false;
    bool last = start == 0;
    if (w >= kEndFixedSize) {
      for (int64_t i = int64_t(w) - kEndFixedSize; i >= 0; --i) {
        if (Get32(window.get() + i) == kEndSignature) {
          endPos = start + i;
          dirOffset = Get32(window.get() + i + 16);
          return true;
        }
      }
    }
    if (last) return false;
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
  Platform::File file;
  int64_t size = 0;
  if (file.OpenRead(path) != 0 || file.Size(size) != 0 || size == 0) return -1;

  int64_t endPos = 0;
  uint32_t dirOffset = 0;
  if (!FindEndRecord(file, size, endPos, dirOffset)) return -1;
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

int32_t ParseDirectoryEntry(TZipSearchRec& record) {
  TZipWalkBuffer& buffer = *record.Buffer;
  auto remaining = [&] { return uint32_t(buffer.Valid > record.BufPos ? buffer.Valid - record.BufPos : 0); };
  auto recordLength = [&](const uint8_t* p) {
    return kCentralFixedSize + Get16(p + 28) + Get16(p + 30) + Get16(p + 32);
  };

  // Windowed mode: slide the unread bytes to the front and read on behind them.
  if (record.BufSize == kWindowedBufSize) {
    const uint8_t* p = buffer.Bytes + record.BufPos;
    if (remaining() < kCentralFixedSize || remaining() < recordLength(p)) {
      uint32_t kept = remaining();
      std::memmove(buffer.Bytes, buffer.Bytes + record.BufPos, kept);
      uint32_t got = 0;
      if (buffer.Archive.Read(buffer.Bytes + kept, kWindowedBufSize - kept, got) != 0) return 1;
      buffer.Valid = uint16_t(kept + got);
      record.BufPos = 0;
    }
  }

  const uint8_t* p = buffer.Bytes + record.BufPos;
  if (remaining() >= 4 && Get32(p) == kEndSignature) return 1;
  if (remaining() < kCentralFixedSize || Get32(p) != kCentralSignature) return 1;
  uint32_t length = recordLength(p);
  if (remaining() < length) return 1;

  record.UncompressedSize = int32_t(Get32(p + 24));
  record.CompressedSize = int32_t(Get32(p + 20));
  record.Attributes = p[5] == kHostMsDos ? p[38] : 0;
  record.DateTime = uint32_t(Get16(p + 14)) << 16 | Get16(p + 12);
  record.Crc32 = Get32(p + 16);
  record.Flags = Get16(p + 8);
  record.HeaderOffset = int32_t(Get32(p + 42));
  record.Method = Get16(p + 10);

  // Decoded once, here, where the name's bytes and the flag that says how to
  // read them meet; the 259-character limit counts the decoded characters.
  const std::string name = DecodeEntryName(p + kCentralFixedSize, Get16(p + 28), record.Flags);
  size_t n = 0;
  for (; n < name.size() && n < sizeof record.Name - 1; ++n)
    record.Name[n] = name[n] == '/' ? '\\' : name[n];
  record.Name[n] = '\0';

  record.BufPos = uint16_t(record.BufPos + length);
  return 0;
}
