// Peak memory against entry size: ziptool (and the peers) on a 1 MB and on a
// large stored or deflated entry, made on the fly in the work folder.
#include <algorithm>
#include <map>

#include "bench/archive_entry.h"
#include "bench/extractors.h"
#include "bench/measure.h"
#include "bench/rows.h"

namespace {

constexpr uint64_t kMb = 1 << 20;
constexpr uint64_t kChunk = 32 * kMb;      // the large entry repeats this much data
constexpr uint64_t kFallbackMb = 256;      // at most, when the work folder lacks room for the large one

std::map<std::string, long> smallPeakKb;   // ours, per method, from the small row

std::string SizeName(uint64_t mb) {
  return mb % 1024 == 0 ? std::to_string(mb / 1024) + "G" : std::to_string(mb) + "M";
}

// Writes an archive whose one entry is `reps` copies of `chunk`. Deflated,
// the chunk is compressed once, ending on a full flush (byte-aligned, no
// reference to earlier data), so its copies chain into one valid stream
// that a final empty fixed block (03 00) closes.
bool WriteRepeatedEntry(const std::string& path, bool deflate, const Bytes& chunk, uint64_t reps,
                        uint32_t& crc) {
  Bytes packed = deflate ? ZlibDeflate(chunk.data(), chunk.size(), 6, false) : Bytes();
  static const uint8_t kFinalBlock[2] = {0x03, 0x00};
  crc = 0;
  for (uint64_t r = 0; r < reps; ++r) crc = OracleCrc32(crc, chunk.data(), chunk.size());
  const ZipEntryHeader entry = BenchEntry(kEntryName, deflate ? 8 : 0);
  const ZipEntrySums sums{crc,
                          uint32_t(deflate ? packed.size() * reps + 2 : chunk.size() * reps),
                          uint32_t(chunk.size() * reps)};
  ZipFileWriter zip;
  if (!zip.Create(path)) return false;
  zip.Add(entry, sums, [&](const ZipFileWriter::Sink& write) {
    const Bytes& piece = deflate ? packed : chunk;
    for (uint64_t r = 0; r < reps; ++r) write(piece.data(), piece.size());
    if (deflate) write(kFinalBlock, 2);
  });
  return zip.Close();
}

RowResult PeakRow(Workspace& work, bool deflate, bool large) {
  std::string method = deflate ? "deflate" : "stored";
  uint64_t mb = large ? work.options().bigMb : 1;
  RowResult row;
  if (large && mb > kFallbackMb && FreeBytes(work.folder()) < (2 * mb + 512) * kMb) {
    row.notes.push_back("not enough room in " + work.folder() + " for " + SizeName(mb) +
                        ": measured at " + SizeName(kFallbackMb) + " instead");
    mb = kFallbackMb;
  }
  row.name = "peak-" + method + "-" + SizeName(mb);
  Bytes chunk = MakeCorpus(size_t(std::min(mb * kMb, kChunk)), 7);
  uint64_t reps = mb * kMb / chunk.size();
  uint32_t crc = 0;
  std::string name = row.name + ".zip";
  std::string archive = work.Archive(name, [&](const std::string& path) {
    return WriteRepeatedEntry(path, deflate, chunk, reps, crc);
  });
  row.outputBytes = chunk.size() * reps;
  row.what = method + " entry of " + SizeName(mb) + ", archive to folder (peak memory)";
  OutputCheck check;
  check.files.push_back({kEntryName, crc, row.outputBytes});
  RunExtractors(row, {OurZiptool(), Bsdtar(), SevenZip()}, archive, work.folder(), check,
                work.options().repeat);
  work.Discard(name);
  const EngineFigure& ours = row.figures[0];
  if (!large && ours.status.empty()) smallPeakKb[method] = ours.peakKb;
  if (large && ours.status.empty() && smallPeakKb.count(method))
    row.notes.push_back("ours: peak " + std::to_string(smallPeakKb[method]) + " KB at 1M, " +
                        std::to_string(ours.peakKb) + " KB at " + SizeName(mb));
  return row;
}

}  // namespace

void AddPeakRows(std::vector<RowDefinition>& rows) {
  for (bool deflate : {false, true})
    for (bool large : {false, true})
      rows.push_back({std::string("peak-") + (deflate ? "deflate" : "stored") +
                          (large ? "-large" : "-1M"),
                      [deflate, large](Workspace& w) { return PeakRow(w, deflate, large); }});
}
