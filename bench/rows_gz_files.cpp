// File-to-file rows against the gzip decompressors: ziptool extract on a
// one-entry archive against `igzip -d` and `libdeflate-gunzip -d` on the .gz
// form of the same deflate stream (the mixed corpus, text alone and binary
// alone at levels 1, 6 and 9, and already-compressed files), each writing
// the file into a folder on tmpfs with its CRC-32 checked. The win32
// ziptool under Wine stands beside ours.
#include <fstream>
#include <string>

#include "bench/extractors.h"
#include "bench/rows.h"

namespace {

void PutLittleEndian32(std::ofstream& out, uint32_t v) {
  const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                         char(v >> 24)};
  out.write(bytes, 4);
}

// The gzip member (RFC 1952) around a raw deflate stream: the 10-byte header
// without name or time, the stream, its CRC-32 and size.
bool WriteGz(const std::string& path, const Bytes& deflated, uint32_t crc, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  const char header[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
  out.write(header, sizeof header);
  out.write(reinterpret_cast<const char*>(deflated.data()), std::streamsize(deflated.size()));
  PutLittleEndian32(out, crc);
  PutLittleEndian32(out, uint32_t(size));
  return bool(out);
}

struct GzInput {
  std::string name;      // of the row and its .gz file
  std::string what;
  const Bytes& deflated;
  uint32_t crc;
  uint64_t size;
  std::string archive;   // the same stream as the one entry of an archive
};

RowResult GzFileRow(Workspace& work, const GzInput& input) {
  RowResult row;
  row.name = input.name;
  row.outputBytes = input.size;
  row.what = input.what + ", " + Megabytes(input.deflated.size()) +
             ", archive (ours) or .gz (peers) to folder, process runs";
  std::string gzName = input.name + ".gz";
  std::string gz = work.Archive(gzName, [&](const std::string& path) {
    return WriteGz(path, input.deflated, input.crc, input.size);
  });
  OutputCheck check;
  check.files.push_back({kEntryName, input.crc, input.size});
  RunExtractors(row,
                {OurZiptool(), Gunzip("igzip", gz), Gunzip("libdeflate-gunzip", gz),
                 OurZiptoolUnderWine(work.folder(), work.options().repeat)},
                input.archive, work.folder(), check, work.options().repeat);
  row.notes.push_back("igzip, libdeflate-gunzip: -d -c on the .gz form of the same stream,"
                      " standard output to the file");
  work.Discard(gzName);
  return row;
}

RowResult CorpusGzFileRow(Workspace& work, int level, CorpusKind kind) {
  RowResult row = GzFileRow(
      work, {"gz-file-" + CorpusRowPart(kind) + std::to_string(level),
             "deflate (zlib level " + std::to_string(level) + ")" + CorpusWords(kind),
             work.Deflated(level, kind), work.CorpusCrc(kind), work.Corpus(kind).size(),
             work.DeflatedArchive(level, kind)});
  // The mixed corpus's archives serve other rows; these serve only this one.
  if (kind != CorpusKind::Mixed)
    work.Discard("deflate-" + CorpusRowPart(kind) + std::to_string(level) + ".zip");
  return row;
}

RowResult CompressedGzFileRow(Workspace& work) {
  RowResult row = GzFileRow(
      work, {"gz-file-compressed", "already-compressed files (gz- and png-like), deflate level 6",
             work.CompressedDeflated(), work.CompressedCrc(), work.Compressed().bytes.size(),
             work.CompressedArchive()});
  work.Discard("compressed-one.zip");
  return row;
}

}  // namespace

void AddGzFileRows(std::vector<RowDefinition>& rows) {
  for (CorpusKind kind : kCorpusKinds)
    for (int level : {6, 1, 9})
      rows.push_back({"gz-file-" + CorpusRowPart(kind) + std::to_string(level),
                      [level, kind](Workspace& work) { return CorpusGzFileRow(work, level, kind); }});
  rows.push_back({"gz-file-compressed", CompressedGzFileRow});
}
