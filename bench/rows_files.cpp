// File-to-file rows: ziptool extract against bsdtar, 7z and cp on the same
// archive, for deflate, stored, already-compressed files, shrink, implode and
// reduce; the legacy methods on archives of our test encoders and on
// repeated peer fixtures. The win32 ziptool under Wine stands beside ours on
// the deflate, stored and already-compressed rows.
#include <algorithm>
#include <cstdio>

#include "bench/archive_entry.h"
#include "bench/extractors.h"
#include "bench/fixture_archives.h"
#include "bench/rows.h"
#include "tests/support/fixtures.h"
#include "tests/support/implode_encoder.h"
#include "tests/support/reduce_encoder.h"
#include "tests/support/shrink_encoder.h"

namespace {

constexpr uint16_t kShrunk = 1;
constexpr uint16_t kImploded = 6;

// One piece of the corpus per entry, each compressed by `encode`.
struct Piece {
  std::string name;
  uint16_t method;
  uint16_t flags;
  size_t begin, end;
};

bool WriteEncoded(Workspace& work, const std::string& path, const std::vector<Piece>& pieces,
                  const std::function<Bytes(const Piece&, const uint8_t*, size_t)>& encode,
                  uint64_t& compressed) {
  const Bytes& corpus = work.Corpus();
  ZipFileWriter zip;
  if (!zip.Create(path)) return false;
  compressed = 0;
  for (const Piece& piece : pieces) {
    const uint8_t* data = corpus.data() + piece.begin;
    size_t size = piece.end - piece.begin;
    Bytes packed = encode(piece, data, size);
    const ZipEntryHeader entry = BenchEntry(piece.name, piece.method, piece.flags);
    const ZipEntrySums sums{OracleCrc32(0, data, size), uint32_t(packed.size()), uint32_t(size)};
    zip.Add(entry, sums, packed.data());
    compressed += packed.size();
  }
  return zip.Close();
}

OutputCheck ExpectPieces(Workspace& work, const std::vector<Piece>& pieces) {
  OutputCheck check;
  for (const Piece& piece : pieces) {
    size_t size = piece.end - piece.begin;
    check.files.push_back({piece.name, OracleCrc32(0, work.Corpus().data() + piece.begin, size), size});
  }
  return check;
}

// The corpus cut into `count` consecutive pieces.
std::vector<Piece> Split(Workspace& work, int count, uint16_t firstMethod, bool methodPerPiece,
                         const std::vector<uint16_t>& flags) {
  std::vector<Piece> pieces;
  size_t size = work.Corpus().size();
  for (int k = 0; k < count; ++k) {
    Piece p;
    p.method = uint16_t(firstMethod + (methodPerPiece ? k : 0));
    p.flags = flags.empty() ? 0 : flags[size_t(k) % flags.size()];
    p.begin = size * size_t(k) / size_t(count);
    p.end = size * size_t(k + 1) / size_t(count);
    p.name = count == 1 ? kEntryName : "part" + std::to_string(k + 1) + ".bin";
    pieces.push_back(p);
  }
  return pieces;
}

RowResult EncodedRow(Workspace& work, const std::string& name, const std::string& what,
                     const std::vector<Piece>& pieces,
                     const std::function<Bytes(const Piece&, const uint8_t*, size_t)>& encode,
                     std::vector<Extractor> peers) {
  RowResult row;
  row.name = name;
  row.outputBytes = work.Corpus().size();
  uint64_t compressed = 0;
  std::string archive = work.Archive(name + ".zip", [&](const std::string& path) {
    return WriteEncoded(work, path, pieces, encode, compressed);
  });
  row.what = what + (compressed ? ", " + Megabytes(compressed) + " compressed" : "");
  std::vector<Extractor> extractors = {OurZiptool()};
  extractors.insert(extractors.end(), peers.begin(), peers.end());
  RunExtractors(row, extractors, archive, work.folder(), ExpectPieces(work, pieces),
                work.options().repeat);
  work.Discard(name + ".zip");
  return row;
}

RowResult InflateFileRow(Workspace& work) {
  RowResult row;
  row.name = "inflate-file";
  row.outputBytes = work.Corpus().size();
  row.what = "deflate (zlib level 6, " + Megabytes(work.Deflated(6).size()) +
             "), archive to folder, process runs";
  OutputCheck check;
  check.files.push_back({kEntryName, work.CorpusCrc(), work.Corpus().size()});
  RunExtractors(row,
                {OurZiptool(), Bsdtar(), SevenZip(),
                 OurZiptoolUnderWine(work.folder(), work.options().repeat)},
                work.DeflatedArchive(6), work.folder(), check, work.options().repeat);
  return row;
}

RowResult StoredFileRow(Workspace& work) {
  RowResult row;
  row.name = "stored-file";
  row.outputBytes = work.Corpus().size();
  row.what = "stored entry, archive to folder, process runs";
  OutputCheck check;
  check.files.push_back({kEntryName, work.CorpusCrc(), work.Corpus().size()});
  RunExtractors(row,
                {OurZiptool(), PlainCopy(work.CorpusFile()), Bsdtar(), SevenZip(),
                 OurZiptoolUnderWine(work.folder(), work.options().repeat)},
                work.StoredArchive(), work.folder(), check, work.options().repeat);
  return row;
}

std::string CompressedFileName(size_t k) {
  return "file" + std::to_string(k + 1) + (k % 3 == 2 ? ".png" : ".gz");
}

// Archives of .gz and .png files: each file deflated again (level 6), which
// gives mostly stored blocks and short dynamic blocks.
RowResult CompressedFileRow(Workspace& work) {
  RowResult row;
  row.name = "compressed-file";
  const CompressedFiles& files = work.Compressed();
  row.outputBytes = files.bytes.size();
  OutputCheck check;
  uint64_t compressed = 0;
  std::string archive = work.Archive("compressed.zip", [&](const std::string& path) {
    ZipFileWriter zip;
    if (!zip.Create(path)) return false;
    size_t begin = 0;
    for (size_t k = 0; k < files.ends.size(); ++k) {
      const uint8_t* data = files.bytes.data() + begin;
      size_t size = files.ends[k] - begin;
      Bytes packed = ZlibDeflate(data, size, 6);
      const ZipEntryHeader entry = BenchEntry(CompressedFileName(k), 8);
      const ZipEntrySums sums{OracleCrc32(0, data, size), uint32_t(packed.size()), uint32_t(size)};
      zip.Add(entry, sums, packed.data());
      compressed += packed.size();
      begin = files.ends[k];
    }
    return zip.Close();
  });
  size_t begin = 0;
  for (size_t k = 0; k < files.ends.size(); ++k) {
    size_t size = files.ends[k] - begin;
    check.files.push_back(
        {CompressedFileName(k), OracleCrc32(0, files.bytes.data() + begin, size), size});
    begin = files.ends[k];
  }
  row.what = std::to_string(files.ends.size()) + " already-compressed files (gz- and png-like)" +
             (compressed ? ", deflated again to " + Megabytes(compressed) : "") +
             ", archive to folder, process runs";
  RunExtractors(row,
                {OurZiptool(), Bsdtar(), SevenZip(),
                 OurZiptoolUnderWine(work.folder(), work.options().repeat)},
                archive, work.folder(), check, work.options().repeat);
  work.Discard("compressed.zip");
  return row;
}

RowResult ShrinkFileRow(Workspace& work) {
  return EncodedRow(work, "shrink-file", "shrink (our test encoder, with partial clears)",
                    Split(work, 1, kShrunk, false, {}),
                    [](const Piece&, const uint8_t* data, size_t size) {
                      ShrinkOptions options;
                      options.partialClears = true;
                      return ShrinkEncode(data, size, options);
                    },
                    {SevenZip()});
}

RowResult ReduceFileRow(Workspace& work) {
  RowResult row = EncodedRow(work, "reduce-file",
                             "reduce factors 1-4 (our test encoder), 4 entries",
                             Split(work, 4, 2, true, {}),
                             [](const Piece& piece, const uint8_t* data, size_t size) {
                               // Runs of 4 bytes or more, 24 candidates per
                               // position and the cheapest follower sets:
                               // quick to make from the whole corpus.
                               ReduceOptions options;
                               options.factor = piece.method - 1;
                               options.shortestRun = 4;
                               options.searchSteps = 24;
                               options.followers = ReduceOptions::Followers::Cheapest;
                               return ReduceEncode(data, size, options);
                             },
                             {PlainCopy(work.CorpusFile())});
  row.notes.push_back("no peer decodes reduce here: cp copies a plain file of the same size");
  return row;
}

RowResult ImplodeFileRow(Workspace& work) {
  return EncodedRow(work, "implode-file",
                    "implode (test encoder), 4 entries: 4K/2 trees, 8K/2, 4K/3, 8K/3",
                    Split(work, 4, kImploded, false, {0, kImplode8k, kImplodeLiteralTree,
                                                      kImplode8k | kImplodeLiteralTree}),
                    [](const Piece& piece, const uint8_t* data, size_t size) {
                      return ImplodeEncode(Bytes(data, data + size), piece.flags);
                    },
                    {SevenZip()});
}

RowResult FixtureRow(Workspace& work, const std::string& name, int firstMethod, int lastMethod,
                     bool sevenZipDecodes) {
  RowResult row;
  row.name = name;
  std::vector<FixtureEntry> entries = CollectFixtureEntries(firstMethod, lastMethod);
  uint64_t target = std::max<uint64_t>(1, work.options().sizeMb / 4) << 20;
  RepeatedArchive made;
  std::string archive = work.Archive(name + ".zip", [&](const std::string& path) {
    made = WriteRepeatedArchive(path, entries, target);
    return made.ok;
  });
  row.outputBytes = made.bytes;
  row.what = std::to_string(made.sources) + " peer fixture entries repeated into " +
             std::to_string(made.files) + " files";
  if (entries.empty()) {
    row.figures.push_back({"ours", FixturesDir().empty() ? "skipped: no peer fixtures here"
                                                            : "skipped: no such entries"});
    return row;
  }
  OutputCheck check;
  check.sameAsOurs = true;
  std::vector<Extractor> extractors = {OurZiptool()};
  if (sevenZipDecodes)
    extractors.push_back(SevenZip());
  else
    extractors.push_back(PlainCopy(work.SizedFile(made.bytes)));
  RunExtractors(row, extractors, archive, work.folder(), check, work.options().repeat);
  if (!sevenZipDecodes)
    row.notes.push_back("no peer decodes reduce here: cp copies one plain file of the same size");
  work.Discard(name + ".zip");
  return row;
}

}  // namespace

void AddFileRows(std::vector<RowDefinition>& rows) {
  rows.push_back({"inflate-file", InflateFileRow});
  rows.push_back({"stored-file", StoredFileRow});
  rows.push_back({"compressed-file", CompressedFileRow});
  rows.push_back({"shrink-file", ShrinkFileRow});
  rows.push_back({"shrink-fixtures",
                  [](Workspace& w) { return FixtureRow(w, "shrink-fixtures", 1, 1, true); }});
  rows.push_back({"implode-file", ImplodeFileRow});
  rows.push_back({"implode-fixtures",
                  [](Workspace& w) { return FixtureRow(w, "implode-fixtures", 6, 6, true); }});
  rows.push_back({"reduce-file", ReduceFileRow});
  rows.push_back({"reduce-fixtures",
                  [](Workspace& w) { return FixtureRow(w, "reduce-fixtures", 2, 5, false); }});
}
