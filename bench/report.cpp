// Table printing: MB/s of each engine, ours/peer ratio, peak memory.
#include "bench/report.h"

#include <cstdio>

namespace {

constexpr double kMb = 1024.0 * 1024.0;

double Throughput(const RowResult& row, const EngineFigure& figure) {
  return figure.seconds > 0 ? double(row.outputBytes) / kMb / figure.seconds : 0;
}

}  // namespace

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / kMb);
  return text;
}

void PrintTableHeader(int repeat) {
  std::printf("MB = 2^20 bytes; MB/s = uncompressed output per second, median of %d runs.\n"
              "peak MB: max RSS of the child process (process runs) or the extra RSS\n"
              "of this process during the run (in-process runs).\n\n",
              repeat);
  std::printf("%-18s %-17s %10s %10s %9s %8s\n", "row", "engine", "MB/s", "ours/peer", "peak MB",
              "cpu/wall");
  std::printf("%-18s %-17s %10s %10s %9s %8s\n", "------------------", "-----------------",
              "----------", "----------", "---------", "--------");
}

void PrintRow(const RowResult& row) {
  const EngineFigure* ours = row.figures.empty() ? nullptr : &row.figures[0];
  bool oursMeasured = ours != nullptr && ours->status.empty();
  for (size_t i = 0; i < row.figures.size(); ++i) {
    const EngineFigure& f = row.figures[i];
    const char* name = i == 0 ? row.name.c_str() : "";
    if (!f.status.empty()) {
      std::printf("%-18s %-17s %s\n", name, f.engine.c_str(), f.status.c_str());
      continue;
    }
    char ratio[16] = "-";
    if (i > 0 && oursMeasured && Throughput(row, f) > 0)
      std::snprintf(ratio, sizeof ratio, "%.2f", Throughput(row, *ours) / Throughput(row, f));
    char peak[16] = "-";
    if (f.peakKb >= 0) std::snprintf(peak, sizeof peak, "%.1f", double(f.peakKb) / 1024.0);
    char cpu[16] = "-";
    if (f.cpuShare > 0) std::snprintf(cpu, sizeof cpu, "%.2f", f.cpuShare);
    std::printf("%-18s %-17s %10.1f %10s %9s %8s\n", name, f.engine.c_str(), Throughput(row, f),
                ratio, peak, cpu);
  }
  std::printf("%-18s   %s; %s per run\n", "", row.what.c_str(), Megabytes(row.outputBytes).c_str());
  for (const std::string& note : row.notes) std::printf("%-18s   %s\n", "", note.c_str());
  std::printf("\n");
  std::fflush(stdout);
}
