// The local file header: fixed part, name and extra field, in one read each.
#include "engine/local_header.h"

#include <vector>

#include "engine/little_endian.h"
#include "engine/zip_extra.h"
#include "engine/zip_records.h"

namespace Local = LocalFileHeader;

bool ReadLocalHeader(Platform::File& archive, int64_t offset, TLocalHeader& header) {
  uint8_t h[Local::kFixedSize];
  uint32_t got = 0;
  if (offset < 0 || archive.Seek(offset) != 0 || archive.Read(h, sizeof h, got) != 0 ||
      got != sizeof h || Get32(h) != Local::kSignature)
    return false;
  const uint32_t nameLength = Get16(h + Local::kFileNameLength);
  const uint32_t extraLength = Get16(h + Local::kExtraFieldLength);
  std::vector<uint8_t> variable(nameLength + extraLength);
  if (!variable.empty() && (archive.Read(variable.data(), uint32_t(variable.size()), got) != 0 ||
                            got != variable.size()))
    return false;
  const uint8_t* name = variable.data();
  const uint8_t* extra = name + nameLength;

  header.Flags = Get16(h + Local::kGeneralPurposeFlags);
  header.Method = Get16(h + Local::kCompressionMethod);
  header.DosTime = Get16(h + Local::kLastModFileTime);
  header.DosDate = Get16(h + Local::kLastModFileDate);
  header.Crc32 = Get32(h + Local::kCrc32);
  const TZip64Fields sizes = ResolveZip64(extra, extraLength, Get32(h + Local::kUncompressedSize),
                                          Get32(h + Local::kCompressedSize), nullptr);
  header.CompressedSize = sizes.Compressed;
  header.UncompressedSize = sizes.Uncompressed;
  header.Zip64 = sizes.HasZip64Block;
  header.HeaderOffset = offset;
  header.DataStart = offset + Local::kFixedSize + nameLength + extraLength;
  header.Name.assign(reinterpret_cast<const char*>(name), nameLength);
  header.UnicodePath = UnicodePathName(extra, extraLength, name, nameLength);
  return true;
}
