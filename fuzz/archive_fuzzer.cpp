// Fuzz target: the input as an archive file, every directory entry extracted
// with UnzipEntry under a bounded output, whatever its method.
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "fuzz/fuzz_support.h"

namespace {

// Enough to reach every method and the later entries of a directory while
// each input stays fast.
constexpr int kMaxEntries = 256;

uint16_t LocalMethod(const uint8_t* data, size_t size, int32_t offset) {
  if (offset < 0 || size < 30 || size_t(offset) > size - 30) return 0;
  return uint16_t(data[offset + 8] | data[offset + 9] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::ScratchDrive& drive = Fuzz::ScratchDrive::Get();
  drive.ResetOutput();
  drive.WriteFile("in.zip", data, size);
  std::string archive = drive.Engine("in.zip");

  // The driver walks only archives that IsZipArchive accepts; the engine is
  // exercised on every directory entry regardless.
  (void)IsZipArchive(archive.c_str());
  struct Item {
    bool folder;
    int32_t offset;
    uint32_t crc;
    TDirectoryRecord sizes;
  };
  std::vector<Item> items;
  TZipSearchRec record = {};
  for (int32_t result = FindFirstInZip(archive.c_str(), record);
       result == kZipEntryFound && int(items.size()) < kMaxEntries;
       result = FindNextInZip(record)) {
    std::string name = record.Name;
    items.push_back({!name.empty() && name.back() == '\\', int32_t(record.HeaderOffset),
                     record.Crc32, {record.CompressedSize, record.UncompressedSize, record.Crc32}});
  }
  CloseZipSearch(record);

  for (size_t i = 0; i < items.size(); ++i) {
    Fuzz::ExtractPlan plan;
    plan.headerOffset = items[i].offset;
    plan.writeCap = Fuzz::WriteCapFor(LocalMethod(data, size, items[i].offset));
    // A few entries, chosen by their CRC-32 field, get a progress receiver
    // that asks to stop; some others are extracted as folders by attribute.
    if ((items[i].crc & 0xF0) == 0xA0) plan.abortAtReport = int(items[i].crc & 0x0F);
    if ((items[i].crc & 0xFF) == 0x10) plan.attributes = 16;
    // Most get the directory's sizes, as the extract-all driver hands them over.
    if ((items[i].crc & 0x300) != 0) plan.directorySizes = &items[i].sizes;
    std::string out = drive.Engine("out\\" + std::to_string(i) + (items[i].folder ? "\\" : ""));
    Fuzz::ExtractChecked(archive, out, plan);
  }
  return 0;
}
