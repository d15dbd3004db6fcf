// Timing, child processes through fork/exec/wait4, and /proc based memory figures.
#include "bench/measure.h"

#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  ProcessRun run;
  static const std::string report =
      "/tmp/orvalis-bench-spawn-" + std::to_string(getpid()) + ".txt";
  std::vector<std::string> full = {ORVALIS_BENCH_SPAWN, report,
                                   stdoutPath.empty() ? "-" : stdoutPath};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& arg : full) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  std::remove(report.c_str());
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return run;
  std::ifstream in(report);
  if (!(in >> run.exitCode >> run.seconds >> run.cpuSeconds >> run.maxRssKb)) return run;
  std::remove(report.c_str());
  run.started = run.exitCode != 127;
  return run;
}

bool ProgramInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string candidate = rest.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

namespace {

long StatusFieldKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return 0;
}

}  // namespace

void ResetPeakRss() {
  // "5" resets the peak resident size to the current one (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";
}

long CurrentRssKb() { return StatusFieldKb("VmRSS"); }
long PeakRssKb() { return StatusFieldKb("VmHWM"); }

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void MakeFolders(const std::string& path) {
  std::error_code ignored;
  fs::create_directories(path, ignored);
}

uint64_t FreeBytes(const std::string& path) {
  struct statvfs info = {};
  if (statvfs(path.c_str(), &info) != 0) return 0;
  return uint64_t(info.f_bavail) * info.f_frsize;
}
