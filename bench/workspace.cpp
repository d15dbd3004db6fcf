// The work folder, the corpus and the archives cached for the rows.
#include "bench/workspace.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/archive_entry.h"

namespace {

// Under /dev/shm where the host has it, else the temporary folder; or the
// folder that --work names.
ScratchPlace WorkPlace(const Options& options) {
  ScratchPlace place;
  place.prefix = "orvalis-bench";
  place.inMemory = true;
  place.exactly = options.work;
  place.keep = options.keep;
  return place;
}

bool WriteArchive(const std::string& path, uint16_t method, const Bytes& compressed,
                  uint32_t crc, size_t size) {
  ZipFileWriter zip;
  if (!zip.Create(path)) return false;
  const ZipEntryHeader entry = BenchEntry(kEntryName, method);
  const ZipEntrySums sums{crc, uint32_t(compressed.size()), uint32_t(size)};
  zip.Add(entry, sums, compressed.data());
  return zip.Close();
}

}  // namespace

Bytes ZlibDeflate(const uint8_t* data, size_t size, int level, bool final) {
  z_stream z = {};
  Bytes out;
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  out.resize(deflateBound(&z, uLong(size)) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.next_out = out.data();
  size_t left = size;
  int flush = Z_NO_FLUSH;
  int status = Z_OK;
  do {
    uInt chunk = left > (1u << 30) ? (1u << 30) : uInt(left);
    z.avail_in = chunk;
    left -= chunk;
    if (left == 0) flush = final ? Z_FINISH : Z_FULL_FLUSH;
    z.avail_out = uInt(out.size() - z.total_out);
    status = deflate(&z, flush);
  } while (left > 0 && status == Z_OK);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Workspace::Workspace(const Options& options) : options_(options), scratch_(WorkPlace(options)) {}

const Bytes& Workspace::Corpus(CorpusKind kind) {
  auto found = corpora_.find(kind);
  if (found == corpora_.end()) {
    TCorpus& corpus = corpora_[kind];
    corpus.bytes = MakeCorpus(size_t(options_.sizeMb) << 20, 20240601, kind);
    corpus.crc = OracleCrc32(0, corpus.bytes.data(), corpus.bytes.size());
    return corpus.bytes;
  }
  return found->second.bytes;
}

uint32_t Workspace::CorpusCrc(CorpusKind kind) {
  Corpus(kind);
  return corpora_[kind].crc;
}

const Bytes& Workspace::Deflated(int level, CorpusKind kind) {
  auto found = deflated_.find({level, kind});
  if (found != deflated_.end()) return found->second;
  const Bytes& corpus = Corpus(kind);
  return deflated_[{level, kind}] = ZlibDeflate(corpus.data(), corpus.size(), level);
}

const CompressedFiles& Workspace::Compressed() {
  if (!compressed_) {
    compressed_ = std::make_unique<CompressedFiles>(MakeCompressedFiles(size_t(options_.sizeMb) << 20));
    compressedCrc_ = OracleCrc32(0, compressed_->bytes.data(), compressed_->bytes.size());
  }
  return *compressed_;
}

uint32_t Workspace::CompressedCrc() {
  Compressed();
  return compressedCrc_;
}

const Bytes& Workspace::CompressedDeflated() {
  if (!compressedDeflated_) {
    const Bytes& bytes = Compressed().bytes;
    compressedDeflated_ = std::make_unique<Bytes>(ZlibDeflate(bytes.data(), bytes.size(), 6));
  }
  return *compressedDeflated_;
}

std::string Workspace::Archive(const std::string& name,
                               const std::function<bool(const std::string&)>& make) {
  std::string path = Path(name);
  auto found = made_.find(name);
  if (found == made_.end()) found = made_.emplace(name, make(path)).first;
  return found->second ? path : "";
}

void Workspace::Discard(const std::string& name) {
  std::remove(Path(name).c_str());
  made_.erase(name);
}

std::string Workspace::DeflatedArchive(int level, CorpusKind kind) {
  return Archive("deflate-" + CorpusRowPart(kind) + std::to_string(level) + ".zip",
                 [&](const std::string& path) {
                   return WriteArchive(path, 8, Deflated(level, kind), CorpusCrc(kind),
                                       Corpus(kind).size());
                 });
}

std::string Workspace::CompressedArchive() {
  return Archive("compressed-one.zip", [&](const std::string& path) {
    return WriteArchive(path, 8, CompressedDeflated(), CompressedCrc(), Compressed().bytes.size());
  });
}

std::string Workspace::StoredArchive() {
  return Archive("stored.zip", [&](const std::string& path) {
    return WriteArchive(path, 0, Corpus(), CorpusCrc(), Corpus().size());
  });
}

std::string Workspace::CorpusFile() {
  return Archive(kEntryName, [&](const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Corpus().data()), std::streamsize(Corpus().size()));
    return bool(out);
  });
}

std::string Workspace::SizedFile(uint64_t bytes) {
  return Archive("plain-" + std::to_string(bytes) + ".bin", [&](const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const Bytes& corpus = Corpus();
    for (uint64_t left = bytes; left > 0 && out;) {
      size_t piece = size_t(std::min<uint64_t>(left, corpus.size()));
      out.write(reinterpret_cast<const char*>(corpus.data()), std::streamsize(piece));
      left -= piece;
    }
    return bool(out);
  });
}

std::string CorpusRowPart(CorpusKind kind) {
  switch (kind) {
    case CorpusKind::Text: return "text-";
    case CorpusKind::Binary: return "binary-";
    case CorpusKind::Mixed: break;
  }
  return "";
}

std::string CorpusWords(CorpusKind kind) {
  switch (kind) {
    case CorpusKind::Text: return ", text only";
    case CorpusKind::Binary: return ", binary records and code only";
    case CorpusKind::Mixed: break;
  }
  return "";
}
