// In-process rows: the CRC-32, and Inflate through UnzipEntry (archive and
// output on a memory-backed folder) against zlib and libdeflate decoding
// memory to memory.
#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/measure.h"
#include "bench/rows.h"
#include "bench/zip_out.h"
#include "engine/crc32.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_setup.h"

namespace {

// Runs `once` (which returns "" or the reason it failed) one untimed time and
// then `repeat` timed times; `between` runs untimed before each timed run.
// The peak is the resident memory above what the process held before.
template <typename Once, typename Between>
EngineFigure TimeInProcess(const std::string& engine, int repeat, Once once, Between between) {
  EngineFigure figure;
  figure.engine = engine;
  ResetPeakRss();
  long base = CurrentRssKb();
  std::string problem = once();
  if (!problem.empty()) {
    figure.status = problem;
    return figure;
  }
  std::vector<double> times;
  for (int r = 0; r < repeat; ++r) {
    between();
    double start = Now();
    once();
    times.push_back(Now() - start);
  }
  figure.seconds = Median(times);
  figure.peakKb = std::max(0L, PeakRssKb() - base);
  return figure;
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
  auto check = [&](uint32_t value) { return value == expected ? "" : "FAILED: wrong CRC-32"; };
  auto nothing = [] {};
  row.figures.push_back(TimeInProcess("ours", work.options().repeat, [&]() -> std::string {
    return check(~Crc32Update(0xFFFFFFFFu, data.data(), uint32_t(data.size())));
  }, nothing));
  row.figures.push_back(TimeInProcess("zlib", work.options().repeat, [&]() -> std::string {
    return check(uint32_t(crc32_z(0, data.data(), data.size())));
  }, nothing));
  row.figures.push_back(TimeInProcess("libdeflate", work.options().repeat, [&]() -> std::string {
    return check(libdeflate_crc32(0, data.data(), data.size()));
  }, nothing));
  MarkFailures(row);
  return row;
}

RowResult InflateRow(Workspace& work, int level) {
  RowResult row;
  row.name = "inflate-mem-" + std::to_string(level);
  const Bytes& corpus = work.Corpus();
  const Bytes& deflated = work.Deflated(level);
  row.outputBytes = corpus.size();
  row.what = "deflate (zlib level " + std::to_string(level) + ", " + Megabytes(deflated.size()) +
             "), in-process";
  int repeat = work.options().repeat;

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
  row.figures.push_back(TimeInProcess("ours", repeat, [&]() -> std::string {
    PrepareDecoderState(window.data(), int32_t(deflated.size()), int32_t(corpus.size()), 0);
    int32_t result = InFile.OpenRead(streamName.c_str()) != 0     ? uzReadError
                     : OutFile.CreateWrite(discardName.c_str()) != 0 ? uzWriteError
                                                                     : Inflate();
    uint32_t crc = ~CrcValue;
    EndDecoderState();
    if (result != uzOk) return std::string("FAILED: ") + ResultName(result);
    return crc == work.CorpusCrc() ? "" : "FAILED: wrong CRC-32";
  }, [] {}));
  std::remove(stream.c_str());

  std::string archive = work.DeflatedArchive(level);
  std::string output = work.Path("inflated.bin");
  std::string archiveName = Platform::EnginePath(archive);
  std::string outputName = Platform::EnginePath(output);
  row.figures.push_back(TimeInProcess("ours, file", repeat, [&]() -> std::string {
    if (archive.empty()) return "FAILED: no archive";
    int32_t result = UnzipEntry(archiveName.c_str(), outputName.c_str(), 0, 0, 0, 0);
    if (result == uzUnsupported) return "not available yet (uzUnsupported)";
    if (result != uzOk) return std::string("FAILED: ") + ResultName(result);
    return "";
  }, [&] { std::remove(output.c_str()); }));
  std::remove(output.c_str());

  std::unique_ptr<FreshBuffer> buffer;
  auto allocate = [&] {
    if (!buffer) buffer = std::make_unique<FreshBuffer>(corpus.size() + 1);
  };
  auto same = [&](size_t produced) -> std::string {
    return produced == corpus.size() && std::memcmp(buffer->data, corpus.data(), corpus.size()) == 0
               ? ""
               : "FAILED: output differs from the input";
  };
  bool checked = false;
  row.figures.push_back(TimeInProcess("zlib", repeat, [&]() -> std::string {
    allocate();
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) return "FAILED: inflateInit2";
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = uInt(deflated.size());
    z.next_out = buffer->data;
    z.avail_out = uInt(corpus.size() + 1);
    int status = inflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) return "FAILED: inflate " + std::to_string(status);
    if (checked) return "";
    checked = true;
    return same(produced);
  }, [] {}));
  buffer.reset();

  checked = false;
  row.figures.push_back(TimeInProcess("libdeflate", repeat, [&]() -> std::string {
    allocate();
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    size_t produced = 0;
    if (libdeflate_deflate_decompress(d.get(), deflated.data(), deflated.size(), buffer->data,
                                      corpus.size() + 1, &produced) != LIBDEFLATE_SUCCESS)
      return "FAILED: libdeflate_deflate_decompress";
    if (checked) return "";
    checked = true;
    return same(produced);
  }, [] {}));
  buffer.reset();
  row.notes.push_back("ours: Inflate from a tmpfs file in 2048-byte blocks, window flushed to"
                      " /dev/null, CRC-32 checked; ours, file: UnzipEntry, archive to file on " +
                      work.folder() + "; peers: memory to memory, no CRC");
  MarkFailures(row);
  return row;
}

}  // namespace

void AddMemoryRows(std::vector<RowDefinition>& rows) {
  rows.push_back({"crc32", CrcRow});
  for (int level : {6, 1, 9})
    rows.push_back({"inflate-mem-" + std::to_string(level),
                    [level](Workspace& work) { return InflateRow(work, level); }});
}
