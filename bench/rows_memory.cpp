// In-process rows: the CRC-32, and Inflate through UnzipEntry (archive and
// output on a memory-backed folder) against zlib, libdeflate and ISA-L
// decoding memory to memory (and the last two with a CRC-32 added, ISA-L
// also fed as our engine is), on the mixed corpus, text alone, binary alone
// and already-compressed data; the engines' timed runs interleave.
#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/archive_entry.h"
#include "bench/isal_peer.h"
#include "bench/measure.h"
#include "bench/rows.h"
#include "engine/crc32.h"
#include "engine/crc32_fold.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_setup.h"

namespace {

// One engine of an in-process row: `run` does the work once and returns ""
// or the reason it failed; `prepare` runs untimed before each timed run.
struct InProcessEngine {
  std::string engine;
  std::function<std::string()> run;
  std::function<void()> prepare = [] {};
};

// Each engine once untimed (its check), then `repeat` rounds in which every
// engine still measured runs once in turn, so that a slow spell of the
// machine hits all alike. The peak is the resident memory that a run adds to
// what the process held before it.
std::vector<EngineFigure> TimeInProcess(const std::vector<InProcessEngine>& engines, int repeat) {
  size_t n = engines.size();
  std::vector<EngineFigure> figures(n);
  std::vector<std::vector<double>> times(n);
  auto runOnce = [&](size_t i, bool timed) {
    engines[i].prepare();
    ResetPeakRss();
    long base = CurrentRssKb();
    double start = Now();
    std::string problem = engines[i].run();
    double seconds = Now() - start;
    figures[i].peakKb = std::max(figures[i].peakKb, std::max(0L, PeakRssKb() - base));
    if (timed) times[i].push_back(seconds);
    return problem;
  };
  for (size_t i = 0; i < n; ++i) {
    figures[i].engine = engines[i].engine;
    figures[i].status = runOnce(i, false);
  }
  for (int r = 0; r < repeat; ++r)
    for (size_t i = 0; i < n; ++i)
      if (figures[i].status.empty()) runOnce(i, true);
  for (size_t i = 0; i < n; ++i)
    if (figures[i].status.empty()) figures[i].seconds = Median(times[i]);
  return figures;
}

// Output memory of its own, mapped afresh, so that a peer's peak shows the
// pages it fills and not pages that an earlier allocation left resident.
struct FreshBuffer {
  explicit FreshBuffer(size_t size) : size(size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (data != nullptr) std::memset(data, 0, size);
  }
  ~FreshBuffer() {
    if (data != nullptr) munmap(data, size);
  }
  FreshBuffer(const FreshBuffer&) = delete;
  FreshBuffer& operator=(const FreshBuffer&) = delete;
  size_t size;
  uint8_t* data;
};

void MarkFailures(RowResult& row) {
  if (!row.figures.empty() && row.figures[0].status.compare(0, 6, "FAILED") == 0)
    row.checkFailed = true;
}

RowResult CrcRow(Workspace& work) {
  RowResult row;
  row.name = "crc32";
  row.what = "CRC-32 of the corpus in memory";
  const Bytes& data = work.Corpus();
  row.outputBytes = data.size();
  uint32_t expected = work.CorpusCrc();
  auto check = [&](uint32_t value) -> std::string {
    return value == expected ? "" : "FAILED: wrong CRC-32";
  };
  row.figures = TimeInProcess(
      {{"ours", [&] { return check(~Crc32Update(0xFFFFFFFFu, data.data(), uint32_t(data.size()))); }},
       {"zlib", [&] { return check(uint32_t(crc32_z(0, data.data(), data.size()))); }},
       {"libdeflate", [&] { return check(libdeflate_crc32(0, data.data(), data.size())); }}},
      work.options().repeat);
  row.notes.push_back(!Crc32Folds()           ? "ours: the table (no carry-less multiply here)"
                      : CpuCanFoldCrc32Wide() ? "ours: 256-bit carry-less multiply folding (VPCLMULQDQ)"
                                              : "ours: 128-bit carry-less multiply folding (PCLMULQDQ)");
  MarkFailures(row);
  return row;
}

// What an inflate row decodes: the plain bytes, their CRC-32, their deflate
// stream and a one-entry archive that holds it.
struct InflateInput {
  const Bytes& plain;
  uint32_t crc;
  const Bytes& deflated;
  std::string archive;
};

RowResult InflateRow(Workspace& work, const std::string& name, const std::string& what,
                     const InflateInput& input) {
  RowResult row;
  row.name = name;
  const Bytes& plain = input.plain;
  const Bytes& deflated = input.deflated;
  row.outputBytes = plain.size();
  row.what = what + ", " + Megabytes(deflated.size()) + ", in-process";

  // Inflate itself, over the engine's 2048-byte input blocks (from a tmpfs
  // file) and its window, with the CRC-32 of every byte written; the window
  // is flushed to /dev/null, as the peers' output stays in memory.
  std::string stream = work.Path("deflated.raw");
  if (FILE* f = std::fopen(stream.c_str(), "wb")) {
    std::fwrite(deflated.data(), 1, deflated.size(), f);
    std::fclose(f);
  }
  std::string streamName = Platform::EnginePath(stream);
  std::string discardName = Platform::EnginePath("/dev/null");
  std::vector<uint8_t> window(32768);
  auto ours = [&]() -> std::string {
    PrepareDecoderState(window.data(), int32_t(deflated.size()), int32_t(plain.size()), 0);
    int32_t result = InFile.OpenRead(streamName.c_str()) != 0     ? uzReadError
                     : OutFile.CreateWrite(discardName.c_str()) != 0 ? uzWriteError
                                                                     : Inflate();
    uint32_t crc = ~CrcValue;
    EndDecoderState();
    if (result != uzOk) return std::string("FAILED: ") + ResultName(result);
    return crc == input.crc ? "" : "FAILED: wrong CRC-32";
  };

  std::string output = work.Path("inflated.bin");
  std::string archiveName = Platform::EnginePath(input.archive);
  std::string outputName = Platform::EnginePath(output);
  auto oursFile = [&]() -> std::string {
    if (input.archive.empty()) return "FAILED: no archive";
    int32_t result = UnzipEntry(archiveName.c_str(), outputName.c_str(), 0, 0, 0, 0);
    if (result == uzUnsupported) return "not available yet (uzUnsupported)";
    if (result != uzOk) return std::string("FAILED: ") + ResultName(result);
    return "";
  };

  // Each peer writes into memory of its own, filled on its first (untimed,
  // checked) run.
  std::unique_ptr<FreshBuffer> zlibBuffer, libdeflateBuffer, isalBuffer;
  auto same = [&](const FreshBuffer& buffer, size_t produced) -> std::string {
    return produced == plain.size() && std::memcmp(buffer.data, plain.data(), plain.size()) == 0
               ? ""
               : "FAILED: output differs from the input";
  };
  auto zlib = [&]() -> std::string {
    bool first = !zlibBuffer;
    if (first) zlibBuffer = std::make_unique<FreshBuffer>(plain.size() + 1);
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) return "FAILED: inflateInit2";
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = uInt(deflated.size());
    z.next_out = zlibBuffer->data;
    z.avail_out = uInt(plain.size() + 1);
    int status = inflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) return "FAILED: inflate " + std::to_string(status);
    return first ? same(*zlibBuffer, produced) : "";
  };
  auto libdeflate = [&](bool withCrc) -> std::string {
    bool first = !libdeflateBuffer;
    if (first) libdeflateBuffer = std::make_unique<FreshBuffer>(plain.size() + 1);
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    size_t produced = 0;
    if (libdeflate_deflate_decompress(d.get(), deflated.data(), deflated.size(),
                                      libdeflateBuffer->data, plain.size() + 1,
                                      &produced) != LIBDEFLATE_SUCCESS)
      return "FAILED: libdeflate_deflate_decompress";
    if (withCrc && libdeflate_crc32(0, libdeflateBuffer->data, produced) != input.crc)
      return "FAILED: wrong CRC-32";
    return first ? same(*libdeflateBuffer, produced) : "";
  };
  // ISA-L the same way, its CRC-32 (where added) libdeflate's.
  auto isal = [&](bool withCrc) -> std::string {
    bool first = !isalBuffer;
    if (first) isalBuffer = std::make_unique<FreshBuffer>(plain.size() + 1);
    size_t produced = 0;
    std::string problem = IsalInflateWhole(deflated.data(), deflated.size(), isalBuffer->data,
                                           plain.size() + 1, produced);
    if (!problem.empty()) return problem;
    if (withCrc && libdeflate_crc32(0, isalBuffer->data, produced) != input.crc)
      return "FAILED: wrong CRC-32";
    return first ? same(*isalBuffer, produced) : "";
  };
  auto isalInBlocks = [&]() -> std::string {
    uint32_t crc = 0;
    size_t produced = 0;
    std::string problem = IsalInflateInBlocks(deflated.data(), deflated.size(), crc, produced);
    if (!problem.empty()) return problem;
    return crc == input.crc && produced == plain.size() ? "" : "FAILED: wrong CRC-32 or size";
  };

  row.figures = TimeInProcess({{"ours", ours},
                               {"ours, file", oursFile, [&] { std::remove(output.c_str()); }},
                               {"zlib", zlib},
                               {"libdeflate", [&] { return libdeflate(false); }},
                               {"libdeflate+crc", [&] { return libdeflate(true); }},
                               {"isa-l", [&] { return isal(false); }},
                               {"isa-l+crc", [&] { return isal(true); }},
                               {"isa-l 2K/32K", isalInBlocks}},
                              work.options().repeat);
  std::remove(output.c_str());
  std::remove(stream.c_str());
  row.notes.push_back("ours: Inflate from a tmpfs file in 2048-byte blocks, window flushed to"
                      " /dev/null, CRC-32 checked; ours, file: UnzipEntry, archive to file on " +
                      work.folder() + "; peers: memory to memory, no CRC (+crc: libdeflate's"
                      " CRC-32 of the output added); isa-l 2K/32K: fed 2048 bytes at a time,"
                      " output into a 32768-byte window, CRC-32 of each window");
  MarkFailures(row);
  return row;
}

RowResult CorpusInflateRow(Workspace& work, int level, CorpusKind kind) {
  return InflateRow(work, "inflate-mem-" + CorpusRowPart(kind) + std::to_string(level),
                    "deflate (zlib level " + std::to_string(level) + ")" + CorpusWords(kind),
                    {work.Corpus(kind), work.CorpusCrc(kind), work.Deflated(level, kind),
                     work.DeflatedArchive(level, kind)});
}

// Deflate of files that are deflate streams already: mostly stored blocks
// and short dynamic blocks.
RowResult CompressedInflateRow(Workspace& work) {
  const Bytes& plain = work.Compressed().bytes;
  uint32_t crc = work.CompressedCrc();
  const Bytes& deflated = work.CompressedDeflated();
  std::string archive = work.CompressedArchive();
  RowResult row = InflateRow(work, "inflate-mem-compressed",
                             "already-compressed files (gz- and png-like), deflate level 6",
                             {plain, crc, deflated, archive});
  work.Discard("compressed-one.zip");
  return row;
}

}  // namespace

void AddMemoryRows(std::vector<RowDefinition>& rows) {
  rows.push_back({"crc32", CrcRow});
  for (CorpusKind kind : kCorpusKinds)
    for (int level : {6, 1, 9})
      rows.push_back({"inflate-mem-" + CorpusRowPart(kind) + std::to_string(level),
                      [level, kind](Workspace& work) { return CorpusInflateRow(work, level, kind); }});
  rows.push_back({"inflate-mem-compressed", CompressedInflateRow});
}
