// The comparison of an entry's local header with its directory record.
#include "archive/entry_agreement.h"

#include <algorithm>

#include "archive/entry_names.h"
#include "engine/zip_records.h"

namespace {

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagImplodeOptions = 0x0006;  // method 6: 8K window, three trees
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kImploded = 6;

// The flags by which an entry's data would be read differently. Flag bit 3
// is not among them: the local header alone says whether a descriptor
// follows, and writers that know the sizes once the data is written leave
// the bit in one record and not in the other.
uint16_t DecodingFlags(uint16_t method) {
  uint16_t flags = kFlagEncrypted | kFlagStrongEncryption;
  if (method == kImploded) flags |= kFlagImplodeOptions;
  return flags;
}

// A field that the local header declares must be the directory's; under
// flag bit 3 a zero leaves it to the descriptor.
bool DeclaredFieldAgrees(bool descriptor, uint64_t local, uint64_t central) {
  return (descriptor && local == 0) || local == central;
}

bool RawNamesAgree(const TLocalHeader& local, const TCentralEntry& central) {
  return local.Name.size() == central.RawNameLength &&
         local.Name.compare(0, central.RawName.size(), central.RawName) == 0;
}

// The local name as the walk would have made it of a directory record.
std::string LocalEntryName(const TLocalHeader& local) {
  const auto* raw = reinterpret_cast<const uint8_t*>(local.Name.data());
  std::string name = EntryNameOf(raw, local.Name.size(), local.Flags, local.UnicodePath);
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

}  // namespace

TCentralEntry CentralEntryOf(const TZipSearchRec& record) {
  TCentralEntry entry;
  entry.Name = record.Name;
  entry.HeaderOffset = record.HeaderOffset;
  entry.Record = {record.CompressedSize, record.UncompressedSize, record.Crc32};
  entry.Method = record.Method;
  entry.Flags = record.Flags;
  entry.RawNameLength = record.RawNameLength;
  entry.RawName.assign(reinterpret_cast<const char*>(record.RawName),
                       std::min<size_t>(record.RawNameLength, sizeof record.RawName - 1));
  return entry;
}

bool RecordsAgree(const TLocalHeader& local, const TCentralEntry& central) {
  if (local.Method != central.Method) return false;
  if ((local.Flags ^ central.Flags) & DecodingFlags(local.Method)) return false;
  const bool descriptor = (local.Flags & kFlagDataDescriptor) != 0;
  if (!DeclaredFieldAgrees(descriptor, local.Crc32, central.Record.Crc32) ||
      !DeclaredFieldAgrees(descriptor, local.CompressedSize, central.Record.Compressed) ||
      !DeclaredFieldAgrees(descriptor, local.UncompressedSize, central.Record.Uncompressed))
    return false;
  return RawNamesAgree(local, central) || LocalEntryName(local) == central.Name;
}
