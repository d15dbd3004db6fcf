// The streaming ZIP writer: the same records as BuildZip, written to a file.
#include "tests/support/zip_file_writer.h"

// Streams an archive to disk in the order Create, any number of Add calls, then Close. Add writes
// an entry at once but keeps its directory record in memory, since the directory must follow the
// last entry. A failure is sticky: once failed_ is set Put writes nothing more, and Close reports
// it. Destroying the writer without Close leaves a file with no directory.
ZipFileWriter::~ZipFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ZipFileWriter::Create(const std::string& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  offset_ = 0;
  failed_ = file_ == nullptr;
  central_.clear();
  entries_ = 0;
  return !failed_;
}

void ZipFileWriter::Put(const void* data, size_t count) {
  if (failed_ || count == 0) return;
  if (std::fwrite(data, 1, count, file_) != count) failed_ = true;
  offset_ += count;
}

void ZipFileWriter::Add(const ZipEntryHeader& header, const ZipEntrySums& sums,
                        const Producer& produce) {
  // The cast below would cut a larger offset, so the archive is marked failed first.
  if (offset_ > 0xFFFFFFFFu) failed_ = true;
  PutCentralRecord(central_, header, sums, uint32_t(offset_));
  ++entries_;
  Bytes local;
  PutLocalHeader(local, header, sums);
  Put(local);
  uint64_t start = offset_;
  produce([this](const void* data, size_t count) { Put(data, count); });
  // The headers already state this size, so a producer that hands over more or fewer bytes fails
  // the archive.
  if (offset_ - start != sums.compressedSize) failed_ = true;
  Bytes descriptor;
  PutDataDescriptor(descriptor, header, sums);
  Put(descriptor);
}

void ZipFileWriter::Add(const ZipEntryHeader& header, const ZipEntrySums& sums, const void* data) {
  Add(header, sums, [&](const Sink& write) { write(data, sums.compressedSize); });
}

bool ZipFileWriter::Close() {
  if (file_ == nullptr) return false;
  uint64_t directoryStart = offset_;
  Put(central_);
  Bytes end;
  PutEndRecord(end, uint32_t(entries_), uint32_t(central_.size()), uint32_t(directoryStart),
               "");
  Put(end);
  if (entries_ > 0xFFFF || offset_ > 0xFFFFFFFFu) failed_ = true;
  bool closed = std::fclose(file_) == 0;  // closed whether or not a write failed
  file_ = nullptr;
  central_.clear();
  return closed && !failed_;
}
