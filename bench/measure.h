// Timing, medians, child processes with their peak memory, and the extra
// resident memory of work done inside this process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Seconds on a monotonic clock.
double Now();
double Median(std::vector<double> values);

// One finished child process.
struct ProcessRun {
  bool started = false;   // false when the program could not be run at all
  int exitCode = -1;      // -1 when it died on a signal
  double seconds = 0;     // wall time from fork to reaped
  double cpuSeconds = 0;  // user + system time of the child
  long maxRssKb = 0;      // the child's peak resident memory (wait4)
};

// Runs argv[0] (looked up in PATH) through orvalis-bench-spawn, with its
// standard output sent to `stdoutPath`, or thrown away when it is empty;
// standard error is dropped.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& stdoutPath = "");
bool ProgramInPath(const std::string& name);

// Resident memory of this process. ResetPeakRss makes the kernel start the
// peak (VmHWM) again from the current resident size.
void ResetPeakRss();
long CurrentRssKb();
long PeakRssKb();

// Folder helpers for the work area; failures are reported by the checks that follow.
void RemoveTree(const std::string& path);
void MakeFolders(const std::string& path);
// Free bytes on the file system that holds `path`.
uint64_t FreeBytes(const std::string& path);
