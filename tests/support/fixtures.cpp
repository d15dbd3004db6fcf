// The paths and bytes of the shared peer fixtures.
#include "tests/support/fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

std::string FixturesDir() {
  const char* chosen = std::getenv("ORVALIS_FIXTURES");
  std::string location = chosen != nullptr && *chosen != 0 ? chosen : ORVALIS_FIXTURES_DIR;
#ifdef _WIN32
  // Wine shows the Linux root as drive Z.
  if (location.size() > 1 && location[0] == '/') location = "Z:" + location;
  for (char& c : location) if (c == '/') c = '\\';
#endif
  std::error_code ignored;
  if (fs::is_directory(fs::u8path(location), ignored)) return location;
  return "";
}

std::string FixtureHostPath(const std::string& relative) {
  std::string dir = FixturesDir();
  if (dir.empty()) return "";
  std::string path = dir + "/" + relative;
#ifdef _WIN32
  for (char& c : path) if (c == '/') c = '\\';
#endif
  return path;
}

std::string FixtureEnginePath(const std::string& relative) {
  std::string host = FixtureHostPath(relative);
  if (host.empty()) return "";
#ifdef _WIN32
  return host;  // already a Windows path (drive Z under Wine)
#else
  // Drive Z by name: the path must stay right whatever folder drive C is
  // rooted in when it is used.
  Platform::SetDriveRoot('Z', "/");
  std::string path = "Z:" + host;
  for (char& c : path) if (c == '/') c = '\\';
  return path;
#endif
}

Bytes FixtureBytes(const std::string& relative) {
  std::string host = FixtureHostPath(relative);
  if (host.empty()) return {};
  std::ifstream in(fs::u8path(host), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FixtureExists(const std::string& relative) {
  std::string host = FixtureHostPath(relative);
  if (host.empty()) return false;
  std::ifstream in(fs::u8path(host), std::ios::binary);
  return bool(in);
}
