// Fuzz target: the directory walk alone, checked against a model of the
// format. A directory spanning 64000 bytes or more is walked in windows.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "fuzz/fuzz_support.h"
#include "platform/utf8.h"

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | uint64_t(Get32(p + 4)) << 32; }

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// The end record's count, directory size and offset: a field of all ones is
// the ZIP64 end record's where the locator right before names one.
struct EndFields {
  uint64_t entries, size, offset;
};

EndFields ModelEndFields(const uint8_t* data, size_t size, int64_t end) {
  EndFields f = {Get16(data + end + 10), Get32(data + end + 12), Get32(data + end + 16)};
  const bool entries = f.entries == 0xFFFF, bytes = f.size == 0xFFFFFFFFu,
             offset = f.offset == 0xFFFFFFFFu;
  if (!(entries || bytes || offset) || end < 20 || Get32(data + end - 20) != 0x07064B50u) return f;
  const uint64_t at = Get64(data + end - 20 + 8);
  if (at + 56 > uint64_t(end - 20) || Get32(data + at) != 0x06064B50u) return f;
  if (entries) f.entries = Get64(data + at + 32);
  if (bytes) f.size = Get64(data + at + 40);
  if (offset) f.offset = Get64(data + at + 48);
  (void)size;
  return f;
}

// The data of the first extra block with `id` lying whole in the field.
const uint8_t* ModelExtraBlock(const uint8_t* extra, uint32_t length, uint16_t id, uint32_t& size) {
  for (uint32_t at = 0; length - at >= 4;) {
    const uint32_t n = Get16(extra + at + 2);
    if (n > length - at - 4) return nullptr;
    if (Get16(extra + at) == id) {
      size = n;
      return extra + at + 4;
    }
    at += 4 + n;
  }
  return nullptr;
}

struct Entry {
  std::string name;  // the walk's name when ascii, else the raw bytes
  bool ascii;
  std::string unicodePath;  // the name a Unicode Path block gives, when one applies
  bool extraKnown;          // the extra field lies whole in what the walk holds
  uint32_t crc, dateTime;
  uint64_t compressed, uncompressed, offset;  // Zip64 markers resolved
  uint16_t method, flags, attributes;
};

// The end record: the signature nearest the end of the file whose directory
// offset names a central record (or, with no entries, the end record
// itself); failing that, the one nearest the end whose comment reaches it.
int64_t ModelEndRecord(const uint8_t* data, size_t size) {
  int64_t fallback = -1;
  for (int64_t i = int64_t(size) - 22; i >= 0; --i) {
    if (Get32(data + i) != 0x06054B50u) continue;
    const EndFields f = ModelEndFields(data, size, i);
    if (f.entries == 0 && f.offset == uint64_t(i)) return i;
    if (f.offset <= size && size - f.offset >= 4 && Get32(data + f.offset) == 0x02014B50u) return i;
    if (fallback < 0 && i + 22 + Get16(data + i + 20) == int64_t(size)) fallback = i;
  }
  return fallback;
}

// What the walk must list: the records from the directory offset on, one
// after the other, up to the end record's signature or the first record that
// is malformed or does not lie whole in the buffer (up to the end record's
// signature when the directory is read whole, up to the end of the file
// through the 64000-byte window). Through the window, a record longer than
// the window needs only its fixed part and as much of its name as a name
// may keep (kMaxPathBytes: 259 UTF-16 units in UTF-8).
// `covered`: whether the records listed reach the records and directory bytes
// that the end record (or the ZIP64 end record for its marked fields) declares.
bool ModelWalk(const uint8_t* data, size_t size, std::vector<Entry>& entries, bool& covered) {
  covered = false;
  if (size < 22) return false;
  int64_t end = ModelEndRecord(data, size);
  if (end < 0) return false;
  uint64_t listedBytes = 0;
  const EndFields declared = ModelEndFields(data, size, end);
  auto cover = [&] {
    covered = entries.size() >= declared.entries && listedBytes >= declared.size;
  };
  cover();
  if (end < 46) return false;
  if (declared.offset >= uint64_t(end) + 4) return false;
  const uint64_t dirOffset = declared.offset;
  int64_t span = end - int64_t(dirOffset) + 4;
  bool windowed = span >= 64000;
  uint64_t limit = windowed ? size : uint64_t(end) + 4;
  for (uint64_t pos = dirOffset;;) {
    if (pos + 4 <= limit && Get32(data + pos) == 0x06054B50u) break;
    if (pos + 46 > limit || Get32(data + pos) != 0x02014B50u) break;
    const uint8_t* p = data + pos;
    uint64_t length = 46u + Get16(p + 28) + Get16(p + 30) + Get16(p + 32);
    uint64_t needed =
        windowed && length > 64000
            ? 46u + std::min<uint32_t>(Get16(p + 28), uint32_t(Platform::kMaxPathBytes))
            : length;
    if (pos + needed > limit) break;
    Entry e;
    // The raw name up to its first NUL. Plain ASCII comes out byte for byte
    // (cut at 259); any other name is decoded (UTF-8 or code page 437).
    std::string raw;
    for (uint32_t n = 0; n < Get16(p + 28) && p[46 + n] != 0; ++n)
      raw += p[46 + n] == '/' ? '\\' : char(p[46 + n]);
    e.ascii = true;
    for (char c : raw) e.ascii = e.ascii && uint8_t(c) < 0x80;
    e.name = e.ascii ? raw.substr(0, 259) : raw;
    e.flags = Get16(p + 8);
    e.method = Get16(p + 10);
    e.dateTime = uint32_t(Get16(p + 14)) << 16 | Get16(p + 12);
    e.crc = Get32(p + 16);
    e.compressed = Get32(p + 20);
    e.uncompressed = Get32(p + 24);
    e.attributes = p[5] == 0 ? p[38] : 0;
    e.offset = Get32(p + 42);
    // The extra field counts where the walk holds it whole: always but for a
    // record longer than the window, whose place in the window is not modelled.
    const uint32_t nameLength = Get16(p + 28), extraLength = Get16(p + 30);
    e.extraKnown = !(windowed && length > 64000);
    if (e.extraKnown) {
      const uint8_t* extra = p + 46 + nameLength;
      uint32_t n = 0;
      if (const uint8_t* z = ModelExtraBlock(extra, extraLength, 0x0001, n)) {
        uint32_t at = 0;
        for (uint64_t* field : {&e.uncompressed, &e.compressed, &e.offset})
          if (*field == 0xFFFFFFFFu && n - at >= 8) {
            *field = Get64(z + at);
            at += 8;
          }
      }
      const uint8_t* u = ModelExtraBlock(extra, extraLength, 0x7075, n);
      if (u != nullptr && n >= 5 && u[0] == 1 && Get32(u + 1) == Crc32(p + 46, nameLength))
        e.unicodePath.assign(reinterpret_cast<const char*>(u + 5), n - 5);
    }
    entries.push_back(e);
    listedBytes += length;
    pos += length;
  }
  cover();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::ScratchDrive& drive = Fuzz::ScratchDrive::Get();
  drive.WriteFile("in.zip", data, size);
  std::string archive = drive.Engine("in.zip");
  (void)IsZipArchive(archive.c_str());
  drive.ResetOutput();  // IsZipArchive may have entered a folder

  std::vector<Entry> expected;
  bool covered = false;
  bool found = ModelWalk(data, size, expected, covered);

  TZipSearchRec record;
  std::memset(&record, 0x5A, sizeof record);  // the walk must not need a zeroed record
  int32_t result = FindFirstInZip(archive.c_str(), record);
  FUZZ_CHECK(result == kZipEntryFound || result == kZipNoEntry || result == kZipUnreadable ||
             result == kZipNoRoomForDirectory);
  if (!found) FUZZ_CHECK(result != kZipEntryFound);
  size_t listed = 0;
  while (result == kZipEntryFound) {
    FUZZ_CHECK(record.Buffer != nullptr);
    FUZZ_CHECK(record.BufPos <= record.BufSize);
    FUZZ_CHECK(std::memchr(record.Name, 0, sizeof record.Name) != nullptr);
    FUZZ_CHECK(std::strchr(record.Name, '/') == nullptr);
    FUZZ_CHECK(listed < expected.size());
    const Entry& e = expected[listed];
    const bool unicodePath = !e.unicodePath.empty() &&
                             Platform::IsValidUtf8(e.unicodePath.data(), e.unicodePath.size());
    if (unicodePath) {
      // The Unicode Path's name, when it fits, is taken as it is.
      std::string name = e.unicodePath.substr(0, e.unicodePath.find('\0'));
      for (char& c : name)
        if (c == '/') c = '\\';
      if (Platform::Utf16Length(name.c_str()) <= 259) FUZZ_CHECK(name == record.Name);
    } else if (!e.extraKnown) {
      FUZZ_CHECK(Platform::IsValidUtf8(record.Name, std::strlen(record.Name)));
    } else if (e.ascii) {
      FUZZ_CHECK(e.name == record.Name);
    } else {
      // A decoded name is well-formed UTF-8 within the limit, and a UTF-8
      // name that fits is taken as it is.
      const size_t length = std::strlen(record.Name);
      FUZZ_CHECK(Platform::IsValidUtf8(record.Name, length));
      FUZZ_CHECK(Platform::Utf16Length(record.Name) <= 259);
      if ((e.flags & 0x0800) && Platform::IsValidUtf8(e.name.data(), e.name.size()) &&
          Platform::Utf16Length(e.name.c_str()) <= 259)
        FUZZ_CHECK(e.name == record.Name);
    }
    if (e.extraKnown)
      FUZZ_CHECK(e.compressed == record.CompressedSize &&
                 e.uncompressed == record.UncompressedSize && e.offset == record.HeaderOffset);
    FUZZ_CHECK(e.crc == record.Crc32 && e.dateTime == record.DateTime);
    FUZZ_CHECK(e.method == record.Method && e.flags == record.Flags &&
               e.attributes == record.Attributes);
    ++listed;
    result = FindNextInZip(record);
    FUZZ_CHECK(result == kZipEntryFound || result == kZipNoEntry);
  }
  FUZZ_CHECK(listed == expected.size());
  FUZZ_CHECK(WalkCoveredTheDirectory(record) == covered);
  FUZZ_CHECK(record.Buffer == nullptr);
  FUZZ_CHECK(FindNextInZip(record) == kZipNoWalkOpen);
  CloseZipSearch(record);
  CloseZipSearch(record);
  return 0;
}
