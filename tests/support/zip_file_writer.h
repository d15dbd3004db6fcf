// The ZIP writer's streaming mode: an archive written to a file entry by
// entry, each entry's stored bytes handed over piece by piece, so that an
// archive may be larger than memory (the benchmark's gigabyte entries).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/zip_writer.h"

class ZipFileWriter {
 public:
  using Sink = std::function<void(const void* data, size_t count)>;
  // Called with a sink; it must hand exactly `sums.compressedSize` bytes to it.
  using Producer = std::function<void(const Sink& write)>;

  ZipFileWriter() = default;
  ~ZipFileWriter();
  ZipFileWriter(const ZipFileWriter&) = delete;
  ZipFileWriter& operator=(const ZipFileWriter&) = delete;

  bool Create(const std::string& path);
  void Add(const ZipEntryHeader& header, const ZipEntrySums& sums, const Producer& produce);
  // `sums.compressedSize` bytes at `data`.
  void Add(const ZipEntryHeader& header, const ZipEntrySums& sums, const void* data);
  // Writes the central directory and the end record, and closes the file;
  // true when every write succeeded and the archive fits the records'
  // 32-bit offsets and 16-bit entry count.
  bool Close();

 private:
  void Put(const void* data, size_t count);
  void Put(const Bytes& bytes) { Put(bytes.data(), bytes.size()); }
  FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  bool failed_ = false;
  Bytes central_;  // the central-directory records so far
  size_t entries_ = 0;
};
