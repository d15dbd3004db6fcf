// Scratch folders for the tests, the fuzz targets and the benchmark.
#include "tests/support/scratch_folder.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Creates a folder on the host, offers file operations below it and removes it at the end of the
// object's life. The constructor settles the path once, either the exact one asked for or a unique
// name under the folder BaseFor picks, and stores it with its parent. The other methods turn their
// relative paths into host paths through Host, where an empty path means the scratch folder
// itself.
std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::random_device seed;
  return prefix + "-" + std::to_string(seed()) + "-" + std::to_string(counter++);
}

// A set and non-empty environment variable wins, even over inMemory; /dev/shm comes next when
// asked for and present, and the system's temporary folder is the fallback.
fs::path BaseFor(const ScratchPlace& place) {
  std::error_code ignored;
  if (place.baseVariable != nullptr)
    if (const char* base = std::getenv(place.baseVariable); base != nullptr && *base != 0)
      return base;
#ifndef _WIN32
  if (place.inMemory && fs::is_directory("/dev/shm", ignored)) return "/dev/shm";
#endif
  return fs::temp_directory_path();
}

// Both separators are accepted so that tests can use one spelling on all hosts. Outside Windows
// this means a backslash can't be part of a file name here.
std::string HostForm(std::string relative) {
#ifndef _WIN32
  for (char& c : relative) if (c == '\\') c = '/';
#else
  for (char& c : relative) if (c == '/') c = '\\';
#endif
  return relative;
}

}  // namespace

ScratchFolder::ScratchFolder(const ScratchPlace& place) : keep_(place.keep) {
  fs::path folder;
  // An exact path makes the prefix, inMemory and baseVariable irrelevant. Unless keep is set, the
  // destructor removes this folder as well, including anything it held beforehand.
  if (!place.exactly.empty()) {
    folder = place.exactly;
  } else {
    folder = BaseFor(place) / UniqueName(place.prefix);
  }
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  host_ = folder.string();
  // Empty when the exact path is a bare relative name; the destructor then moves the process to
  // the temporary folder instead.
  base_ = folder.parent_path().string();
}

ScratchFolder::~ScratchFolder() {
  if (keep_) return;
  std::error_code ignored;
  // The engine's folder walk may have left the process inside the folder.
  fs::current_path(base_.empty() ? fs::temp_directory_path(ignored) : fs::path(base_), ignored);
  // Restores the owner's rights on the top folder, without which its entries could not be listed
  // or deleted; folders below it are not changed.
  fs::permissions(host_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(host_, ignored);
}

std::string ScratchFolder::Host(const std::string& relative) const {
  if (relative.empty()) return host_;
  return (fs::path(host_) / HostForm(relative)).string();
}

bool ScratchFolder::Write(const std::string& relative, const uint8_t* data, size_t size) const {
  fs::path path = Host(relative);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return out.good();
}

Bytes ScratchFolder::Read(const std::string& relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchFolder::Exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(Host(relative), ignored);
}

bool ScratchFolder::IsFolder(const std::string& relative) const {
  std::error_code ignored;
  return fs::is_directory(Host(relative), ignored);
}

int ScratchFolder::CountEntries(const std::string& relative) const {
  int count = 0;
  std::error_code ignored;
  // A missing folder gives the end iterator at once, so the count is 0.
  for (auto it = fs::recursive_directory_iterator(Host(relative), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    ++count;
  return count;
}

int ScratchFolder::CountFiles(const std::string& relative) const {
  int files = 0;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(Host(relative), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_regular_file(ignored)) ++files;
  return files;
}

std::vector<std::string> ScratchFolder::Tree(const std::string& relative) const {
  std::vector<std::string> items;
  std::error_code ignored;
  fs::path root = Host(relative);
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    items.push_back(fs::relative(it->path(), root).generic_string() +
                    (it->is_directory() ? "/" : ""));
  // Directory iteration has no specified order, so sorting makes the list comparable between
  // hosts.
  std::sort(items.begin(), items.end());
  return items;
}

// Removes the folder itself and makes it again, so a missing one is created and a file of that
// name gives way to a folder. The rights are widened first so that the removal can go through.
void ScratchFolder::Empty(const std::string& relative) const {
  std::error_code ignored;
  fs::path folder = Host(relative);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
}
