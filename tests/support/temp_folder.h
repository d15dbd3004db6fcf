// A fresh folder per test, named in the engine's path form: natively drive C
// is rooted in it, on Windows it is a folder under the temporary folder.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/zip_writer.h"

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Engine-form path of `relative` ("a\\b.txt") inside the folder.
  std::string Engine(const std::string& relative = "") const;
  // The same path in the form the host's own file API takes.
  std::string Native(const std::string& relative = "") const;

  void Write(const std::string& relative, const Bytes& bytes) const;
  Bytes Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  bool IsFolder(const std::string& relative) const;
  // Number of files and folders anywhere below the folder.
  int CountEntries() const;
  // Everything below `relative`, sorted: files as "a/b.txt", folders as "a/".
  std::vector<std::string> Tree(const std::string& relative = "") const;
  // The last-write time of a file as local calendar time; false when unknown.
  bool LocalWriteTime(const std::string& relative, std::tm& local) const;

 private:
  std::string native_;  // the folder itself, host form, no trailing separator
  std::string engine_;  // engine form, with a trailing "\"
};
