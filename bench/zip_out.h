// A streaming ZIP writer for the benchmark's archives: entries of any method
// whose compressed bytes are produced piece by piece, then the directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct ZipOutEntry {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;          // bits 1 and 2 carry the implode variant
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
};

class ZipOut {
 public:
  // Called with a sink; it must hand exactly `compressedSize` bytes to it.
  using Producer = std::function<void(const std::function<void(const void*, size_t)>& write)>;

  ~ZipOut();
  bool Create(const std::string& path);
  void Add(const ZipOutEntry& entry, const Producer& produce);
  void Add(const ZipOutEntry& entry, const void* data);  // compressedSize bytes at data
  // Writes the central directory and the end record; true when every write succeeded.
  bool Close();

 private:
  void Put(const void* data, size_t count);
  FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  bool failed_ = false;
  std::vector<std::pair<ZipOutEntry, uint32_t>> entries_;  // with their header offsets
};

// The CRC-32 of ZIP, computed by zlib (an independent oracle for the engine's).
uint32_t OracleCrc32(uint32_t crc, const void* data, size_t count);
