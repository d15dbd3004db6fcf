// Temporary folders for the unit tests, in both builds.
#include "tests/support/temp_folder.h"

#include <filesystem>

#include <sys/stat.h>

#include "platform/platform.h"

TempFolder::TempFolder() {
#ifdef _WIN32
  engine_ = std::filesystem::path(Host()).u8string() + "\\";  // the engine's paths are UTF-8
#else
  Platform::SetDriveRoot('C', Host());
  engine_ = "C:\\";
#endif
}

TempFolder::~TempFolder() {
#ifndef _WIN32
  Platform::SetDriveRoot('C', "/");
#endif
}

std::string TempFolder::Engine(const std::string& relative) const {
  std::string path = engine_;
  for (char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

bool TempFolder::LocalWriteTime(const std::string& relative, std::tm& local) const {
  // The C runtime's stat and localtime exist in both builds and read the time
  // independently of the platform layer that set it.
  struct stat info;
  if (stat(Native(relative).c_str(), &info) != 0) return false;
  time_t when = info.st_mtime;
  const std::tm* converted = std::localtime(&when);
  if (converted == nullptr) return false;
  local = *converted;
  return true;
}
