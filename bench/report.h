// The benchmark's results: one row per workload, one line per engine, and the
// table that prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One engine's figure on a row. `status` is empty when it was measured;
// otherwise it says why not ("not available yet", "not installed", ...).
struct EngineFigure {
  std::string engine;
  std::string status;
  double seconds = 0;      // median wall time
  double cpuShare = 0;     // median CPU time / wall time, process runs only
  long peakKb = -1;        // peak memory, -1 when not measured
};

struct RowResult {
  std::string name;
  std::string what;
  uint64_t outputBytes = 0;     // uncompressed bytes produced per run
  std::vector<EngineFigure> figures;  // ours first
  std::vector<std::string> notes;
  bool checkFailed = false;     // our extraction failed or its output was wrong
};

void PrintTableHeader(int repeat);
void PrintRow(const RowResult& row);
std::string Megabytes(uint64_t bytes);
