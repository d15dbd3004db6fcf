// Temporary folders for the unit tests, in both builds.
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

std::string Unique() {
  static std::atomic<int> counter{0};
  std::random_device seed;
  return "orvalis-test-" + std::to_string(seed()) + "-" + std::to_string(counter++);
}

std::string HostForm(std::string relative) {
#ifndef _WIN32
  for (char& c : relative) if (c == '\\') c = '/';
#else
  for (char& c : relative) if (c == '/') c = '\\';
#endif
  return relative;
}

}  // namespace

TempFolder::TempFolder() {
  fs::path folder = fs::temp_directory_path() / Unique();
  fs::create_directories(folder);
  native_ = folder.string();
#ifdef _WIN32
  engine_ = folder.u8string() + "\\";  // the engine's paths are UTF-8
#else
  Platform::SetDriveRoot('C', native_);
  engine_ = "C:\\";
#endif
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);  // the engine may have entered it
  fs::permissions(native_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(native_, ignored);
#ifndef _WIN32
  Platform::SetDriveRoot('C', "/");
#endif
}

std::string TempFolder::Engine(const std::string& relative) const {
  std::string path = engine_;
  for (char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

std::string TempFolder::Native(const std::string& relative) const {
  if (relative.empty()) return native_;
  return (fs::path(native_) / HostForm(relative)).string();
}

void TempFolder::Write(const std::string& relative, const Bytes& bytes) const {
  fs::path path = Native(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes TempFolder::Read(const std::string& relative) const {
  std::ifstream in(Native(relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::Exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(Native(relative), ignored);
}

bool TempFolder::IsFolder(const std::string& relative) const {
  std::error_code ignored;
  return fs::is_directory(Native(relative), ignored);
}

int TempFolder::CountEntries() const {
  int count = 0;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(native_, ignored);
       it != fs::recursive_directory_iterator(); ++it)
    ++count;
  return count;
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

std::vector<std::string> TempFolder::Tree(const std::string& relative) const {
  std::vector<std::string> items;
  std::error_code ignored;
  fs::path root = Native(relative);
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    items.push_back(fs::relative(it->path(), root).generic_string() +
                    (it->is_directory() ? "/" : ""));
  std::sort(items.begin(), items.end());
  return items;
}
