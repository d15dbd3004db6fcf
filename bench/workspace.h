// What the rows share: the options, the work folder on a memory-backed file
// system, the corpus and the archives made from it (each made once per run).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/compressed_corpus.h"
#include "bench/corpus.h"
#include "tests/support/scratch_folder.h"

struct Options {
  uint64_t sizeMb = 100;        // corpus size
  uint64_t bigMb = 1024;        // the large entry of the peak-memory rows
  int repeat = 5;
  std::vector<std::string> only;  // row names or name prefixes; empty = all
  std::string work;             // work folder; default under /dev/shm
  bool keep = false;            // leave the work folder in place
};

// The name under which an archive holds the corpus.
constexpr const char* kEntryName = "corpus.bin";

class Workspace {
 public:
  explicit Workspace(const Options& options);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const Options& options() const { return options_; }
  const std::string& folder() const { return scratch_.Host(); }
  std::string Path(const std::string& name) const { return folder() + "/" + name; }

  // The corpus of `kind` (the mixed one is the other rows' input).
  const Bytes& Corpus(CorpusKind kind = CorpusKind::Mixed);
  uint32_t CorpusCrc(CorpusKind kind = CorpusKind::Mixed);
  // Raw deflate of the corpus by zlib at `level`.
  const Bytes& Deflated(int level, CorpusKind kind = CorpusKind::Mixed);
  // An archive with the corpus as its one entry `kEntryName`.
  std::string DeflatedArchive(int level, CorpusKind kind = CorpusKind::Mixed);
  std::string StoredArchive();
  // Already-compressed files, as many bytes as the corpus; their CRC-32 as
  // one run, and zlib's deflate (level 6) of them as one stream.
  const CompressedFiles& Compressed();
  uint32_t CompressedCrc();
  const Bytes& CompressedDeflated();
  // An archive with that stream as its one entry `kEntryName`.
  std::string CompressedArchive();
  // The corpus as a plain file, for the copy that stored extraction is held against.
  std::string CorpusFile();
  // A plain file of `bytes` bytes (the corpus, repeated as needed).
  std::string SizedFile(uint64_t bytes);
  // An archive made once by `make` (which returns false on failure), under `name`.
  std::string Archive(const std::string& name, const std::function<bool(const std::string&)>& make);
  void Discard(const std::string& name);

 private:
  Options options_;
  ScratchFolder scratch_;  // the work folder
  struct TCorpus {
    Bytes bytes;
    uint32_t crc = 0;
  };
  std::map<CorpusKind, TCorpus> corpora_;
  std::map<std::pair<int, CorpusKind>, Bytes> deflated_;
  std::unique_ptr<CompressedFiles> compressed_;
  uint32_t compressedCrc_ = 0;
  std::unique_ptr<Bytes> compressedDeflated_;
  std::map<std::string, bool> made_;
};

// zlib's raw deflate (no header, window bits -15) of `size` bytes at `data`,
// ended with a final block, or with a full flush when `final` is false so
// that copies of the result can follow each other in one stream.
Bytes ZlibDeflate(const uint8_t* data, size_t size, int level, bool final = true);

// The part of a row's name that says its corpus: "" for the mixed one,
// "text-" or "binary-"; and the words that add it to the row's description.
std::string CorpusRowPart(CorpusKind kind);
std::string CorpusWords(CorpusKind kind);
// The corpora of the rows judged by kind: the mix, text alone, binary alone.
constexpr CorpusKind kCorpusKinds[] = {CorpusKind::Mixed, CorpusKind::Text, CorpusKind::Binary};
