// A fresh folder per test, named in the engine's path form: natively drive C
// is rooted in it, on Windows it is a folder under the temporary folder.
#pragma once

#include <ctime>
#include <string>

#include "tests/support/scratch_folder.h"

class TempFolder : public ScratchFolder {
 public:
  TempFolder();
  ~TempFolder();

  // Engine-form path of `relative` ("a\\b.txt") inside the folder.
  std::string Engine(const std::string& relative = "") const;
  // The same path in the form the host's own file API takes.
  std::string Native(const std::string& relative = "") const { return Host(relative); }
  // The last-write time of a file as local calendar time; false when unknown.
  bool LocalWriteTime(const std::string& relative, std::tm& local) const;

 private:
  std::string engine_;  // engine form, with a trailing "\"
};
