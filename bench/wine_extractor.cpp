// The win32 build's ziptool.exe as an extractor run under Wine, with Wine's
// start-up measured on its own so that the rows compare extraction alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/archive_entry.h"
#include "bench/extractors.h"
#include "bench/measure.h"

namespace {

// Wine sees the Linux root as drive Z.
std::string WinePath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::vector<std::string> WineCommand(const std::string& archive, const std::string& folder) {
  return {"wine", ORVALIS_WIN32_ZIPTOOL, "extract", WinePath(archive), WinePath(folder)};
}

// The same prefix and quiet settings as the win32 tests (scripts/wine-run),
// unless the caller chose others.
void PrepareWineEnvironment() {
  std::string prefix = ORVALIS_WIN32_ZIPTOOL;
  prefix = prefix.substr(0, prefix.rfind("/tools/")) + "/wineprefix";
  setenv("WINEPREFIX", prefix.c_str(), 0);
  setenv("WINEDEBUG", "-all", 0);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 0);
}

struct WineStartup {
  std::string problem;  // why ziptool.exe cannot run here; empty when it can
  double seconds = 0;   // median wall time of a one-entry extraction
};

// Measured once per benchmark run: a first start (which may make the Wine
// prefix), then timed runs on an archive of one 1-byte stored entry.
WineStartup MeasureStartup(const std::string& workFolder, int repeat) {
  WineStartup startup;
  if (!ProgramInPath(ORVALIS_WIN32_ZIPTOOL)) {
    startup.problem = std::string("skipped: no win32 build (") + ORVALIS_WIN32_ZIPTOOL + ")";
    return startup;
  }
  if (!ProgramInPath("wine") || !ProgramInPath("wineserver")) {
    startup.problem = "skipped: Wine is not installed";
    return startup;
  }
  PrepareWineEnvironment();
  // A server that stays 30 s after its last client, so that the pauses
  // between timed runs never make the next run start a new one.
  RunProcess({"wineserver", "-p30"});

  std::string archive = workFolder + "/wine-startup.zip";
  std::string folder = workFolder + "/out-wine-startup";
  {
    ZipFileWriter zip;
    const uint8_t byte = 'x';
    const ZipEntryHeader entry = BenchEntry("one.txt", 0);
    const ZipEntrySums sums{OracleCrc32(0, &byte, 1), 1, 1};
    if (!zip.Create(archive)) {
      startup.problem = "skipped: cannot write " + archive;
      return startup;
    }
    zip.Add(entry, sums, &byte);
    if (!zip.Close()) {
      startup.problem = "skipped: cannot write " + archive;
      return startup;
    }
  }
  std::vector<double> times;
  for (int r = 0; r <= repeat; ++r) {
    RemoveTree(folder);
    MakeFolders(folder);
    ProcessRun run = RunProcess(WineCommand(archive, folder));
    if (!run.started || run.exitCode != 0) {
      startup.problem = "skipped: Wine could not run ziptool.exe (exit " +
                        std::to_string(run.exitCode) + ")";
      break;
    }
    if (r > 0) times.push_back(run.seconds);  // the first start may make the prefix
  }
  RemoveTree(folder);
  std::remove(archive.c_str());
  startup.seconds = Median(times);
  return startup;
}

}  // namespace

Extractor OurZiptoolUnderWine(const std::string& workFolder, int repeat) {
  static const WineStartup startup = MeasureStartup(workFolder, std::max(repeat, 5));
  // The server of the start-up measure ends 30 s after its last client: a row
  // that follows rows without Wine asks for it again, so that its timed runs
  // find a server waiting, as the start-up measure did, rather than each
  // starting one.
  if (startup.problem.empty()) RunProcess({"wineserver", "-p30"});
  Extractor extractor{"ours-win32", "wine", WineCommand};
  extractor.skipped = startup.problem;
  extractor.startupSeconds = startup.seconds;
  return extractor;
}
