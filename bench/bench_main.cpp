// orvalis-bench: our engine's speed and memory against zlib, libdeflate,
// ISA-L, bsdtar, 7z, igzip, libdeflate-gunzip and cp on a generated corpus.
// It measures and prints; it never judges a time. Exit status 1 only when our
// engine failed or its output was wrong.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/measure.h"
#include "bench/report.h"
#include "bench/rows.h"
#include "bench/workspace.h"

namespace {

int Usage(const std::vector<RowDefinition>& rows) {
  std::fprintf(stderr,
               "usage: orvalis-bench [--size MB] [--repeat N] [--only ROW[,ROW...]]\n"
               "                     [--big MB] [--work FOLDER] [--keep] [--list]\n"
               "  --size MB    corpus size (default 100)\n"
               "  --repeat N   timed runs per engine, median printed (default 5)\n"
               "  --only ROWS  rows by name or name prefix, comma-separated\n"
               "  --big MB     entry size of the peak-*-large rows (default: 1024 at\n"
               "               --size 100, in proportion to --size otherwise)\n"
               "  --work DIR   work folder (default: a new orvalis-bench-* folder under /dev/shm)\n"
               "rows:");
  for (const RowDefinition& row : rows) std::fprintf(stderr, " %s", row.name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

bool Selected(const Options& options, const std::string& name) {
  if (options.only.empty()) return true;
  for (const std::string& want : options.only)
    if (name.compare(0, want.size(), want) == 0) return true;
  return false;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 10, "model name") == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

void PrintMachine(int argc, char** argv, const Workspace& work) {
  struct utsname uts = {};
  uname(&uts);
  std::printf("orvalis-bench:");
  for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
  std::printf("\ncpu: %s, %ld online (nproc); kernel %s %s\nwork folder: %s\n",
              CpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), uts.sysname, uts.release,
              work.folder().c_str());
  // What any process run reports at the least: the starter and a program that does nothing.
  ProcessRun floor = RunProcess({"true"});
  std::printf("peak memory floor of a process run (true): %.1f MB\n\n",
              double(floor.maxRssKb) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<RowDefinition> rows;
  AddMemoryRows(rows);
  AddFileRows(rows);
  AddGzFileRows(rows);
  AddManyFilesRows(rows);
  AddPeakRows(rows);

  Options options;
  bool bigGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      options.sizeMb = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--repeat" && hasValue) {
      options.repeat = std::atoi(argv[++i]);
    } else if (arg == "--big" && hasValue) {
      options.bigMb = std::strtoull(argv[++i], nullptr, 10);
      bigGiven = true;
    } else if (arg == "--work" && hasValue) {
      options.work = argv[++i];
    } else if (arg == "--only" && hasValue) {
      std::stringstream list(argv[++i]);
      std::string name;
      while (std::getline(list, name, ','))
        if (!name.empty()) options.only.push_back(name);
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--list") {
      for (const RowDefinition& row : rows) std::printf("%s\n", row.name.c_str());
      return 0;
    } else {
      return Usage(rows);
    }
  }
  // A smaller corpus makes every row smaller, the large entries included, so
  // that a quick run stays quick: 1024 MB at the default 100 MB.
  if (!bigGiven)
    options.bigMb = std::clamp<uint64_t>(options.sizeMb * 1024 / 100, 1, 1536);
  // Sizes stay within the engine's signed 32-bit range.
  if (options.sizeMb < 1 || options.sizeMb > 1536 || options.bigMb < 1 || options.bigMb > 1536 ||
      options.repeat < 1)
    return Usage(rows);

  Workspace work(options);
  PrintMachine(argc, argv, work);
  PrintTableHeader(options.repeat);
  bool failed = false;
  for (const RowDefinition& definition : rows) {
    if (!Selected(options, definition.name)) continue;
    std::fprintf(stderr, "orvalis-bench: %s ...\n", definition.name.c_str());
    double start = Now();
    RowResult row = definition.run(work);
    std::fprintf(stderr, "orvalis-bench: %s done in %.1f s\n", definition.name.c_str(), Now() - start);
    PrintRow(row);
    failed = failed || row.checkFailed;
  }
  return failed ? 1 : 0;
}
