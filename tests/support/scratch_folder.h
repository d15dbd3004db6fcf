// A scratch folder: made fresh under the temporary folder (or a memory-backed
// one), with a name no other run shares, and removed with everything below
// it when the object ends. The unit tests' folders, the fuzz targets' drive
// and the benchmark's work folder are each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/zip_writer.h"

struct ScratchPlace {
  std::string prefix = "orvalis-test";  // the folder's name starts so
  // Under /dev/shm where the host has it, so that nothing touches a disk.
  bool inMemory = false;
  // An environment variable that, when set, names the folder to make it in.
  const char* baseVariable = nullptr;
  // This folder itself (made when missing) instead of a fresh one.
  std::string exactly;
  bool keep = false;  // left in place when the object ends
};

class ScratchFolder {
 public:
  explicit ScratchFolder(const ScratchPlace& place = {});
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder in the host's form, with no trailing separator; and a path
  // below it, `relative` written with "/" or "\".
  const std::string& Host() const { return host_; }
  std::string Host(const std::string& relative) const;

  // Writes a file (its folders made as needed), replacing any earlier one;
  // true when every byte was written.
  bool Write(const std::string& relative, const uint8_t* data, size_t size) const;
  bool Write(const std::string& relative, const Bytes& bytes) const {
    return Write(relative, bytes.data(), bytes.size());
  }
  // The bytes of a file (empty when it is missing).
  Bytes Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  bool IsFolder(const std::string& relative) const;
  // Files and folders anywhere below `relative`, and the files alone.
  int CountEntries(const std::string& relative = "") const;
  int CountFiles(const std::string& relative = "") const;
  // Everything below `relative`, sorted: files as "a/b.txt", folders as "a/".
  std::vector<std::string> Tree(const std::string& relative = "") const;
  // Removes everything below `relative` and leaves it an empty folder.
  void Empty(const std::string& relative) const;

 private:
  std::string host_;
  std::string base_;  // the folder it was made in, where the process goes before removing it
  bool keep_;
};
