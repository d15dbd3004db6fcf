// File-to-file runs: the output folder is emptied before each run (untimed),
// the child's wall time and peak memory come from wait4.
#include "bench/extractors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "bench/archive_entry.h"
#include "bench/measure.h"
#include "bench/workspace.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUnsupported = 6;  // uzUnsupported, as ziptool prints it

// ziptool prints "result<TAB>name" per entry: a method not decoded yet shows as 6.
bool ReportedUnsupported(const std::string& outputPath) {
  std::ifstream in(outputPath);
  std::string line;
  while (std::getline(in, line))
    if (std::atoi(line.c_str()) == kUnsupported && line.find('\t') != std::string::npos)
      return true;
  return false;
}

bool FileCrc(const std::string& path, uint32_t& crc, uint64_t& size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> buffer(1 << 20);
  crc = 0;
  size = 0;
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    size_t got = size_t(in.gcount());
    crc = OracleCrc32(crc, buffer.data(), got);
    size += got;
  }
  return true;
}

// Relative path -> contents of every regular file under `folder`.
std::map<std::string, std::string> ReadTree(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[fs::relative(it->path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::string CheckOutput(const std::string& folder, const OutputCheck& check) {
  for (const ExpectedFile& file : check.files) {
    uint32_t crc = 0;
    uint64_t size = 0;
    if (!FileCrc(folder + "/" + file.name, crc, size)) return file.name + " missing";
    if (size != file.size || crc != file.crc32) return file.name + " differs from the input";
  }
  return "";
}

// Where an extractor's standard output goes: its output file, or nowhere.
std::string StdoutPath(const Extractor& extractor, const std::string& folder) {
  return extractor.stdoutName.empty() ? "" : folder + "/" + extractor.stdoutName;
}

}  // namespace

Extractor OurZiptool() {
  return {"ours", ORVALIS_ZIPTOOL, [](const std::string& archive, const std::string& folder) {
            return std::vector<std::string>{ORVALIS_ZIPTOOL, "extract", archive, folder};
          }};
}

Extractor Bsdtar() {
  return {"bsdtar", "bsdtar", [](const std::string& archive, const std::string& folder) {
            return std::vector<std::string>{"bsdtar", "-xf", archive, "-C", folder};
          }};
}

Extractor SevenZip() {
  return {"7z", "7z", [](const std::string& archive, const std::string& folder) {
            return std::vector<std::string>{"7z", "x", "-y", "-bd", "-o" + folder, archive};
          }};
}

Extractor PlainCopy(const std::string& source) {
  return {"cp", "cp",
          [source](const std::string&, const std::string& folder) {
            return std::vector<std::string>{"cp", source, folder + "/"};
          },
          true};
}

Extractor Gunzip(const std::string& program, const std::string& gz) {
  Extractor e{program, program, [program, gz](const std::string&, const std::string&) {
                return std::vector<std::string>{program, "-d", "-c", gz};
              }};
  e.stdoutName = kEntryName;
  return e;
}

void RunExtractors(RowResult& row, const std::vector<Extractor>& extractors,
                   const std::string& archive, const std::string& workFolder,
                   const OutputCheck& check, int repeat) {
  size_t n = extractors.size();
  std::vector<std::string> folders(n);
  std::vector<bool> active(n, false);
  row.figures.assign(n, EngineFigure{});
  for (size_t i = 0; i < n; ++i) {
    row.figures[i].engine = extractors[i].engine;
    folders[i] = workFolder + "/out-" + extractors[i].engine;
  }
  if (archive.empty()) {
    for (auto& figure : row.figures) figure.status = "no archive (could not be made)";
    row.checkFailed = true;
    return;
  }

  // 1. One untimed run each, kept for the checks.
  std::string log = workFolder + "/ziptool-output.txt";
  for (size_t i = 0; i < n; ++i) {
    EngineFigure& figure = row.figures[i];
    if (!extractors[i].skipped.empty()) {
      figure.status = extractors[i].skipped;
      continue;
    }
    if (!ProgramInPath(extractors[i].program)) {
      figure.status = "not installed";
      continue;
    }
    RemoveTree(folders[i]);
    MakeFolders(folders[i]);
    ProcessRun run = RunProcess(extractors[i].command(archive, folders[i]),
                                i == 0 ? log : StdoutPath(extractors[i], folders[i]));
    if (i == 0 && ReportedUnsupported(log)) {
      figure.status = "not available yet (uzUnsupported)";
      continue;
    }
    if (!run.started || run.exitCode != 0) {
      figure.status = "FAILED (exit " + std::to_string(run.exitCode) + ")";
      row.checkFailed = row.checkFailed || i == 0;
      continue;
    }
    std::string problem = extractors[i].plainCopy ? "" : CheckOutput(folders[i], check);
    if (!problem.empty()) {
      figure.status = "FAILED: " + problem;
      row.checkFailed = row.checkFailed || i == 0;
      continue;
    }
    active[i] = true;
  }
  if (check.sameAsOurs && active[0]) {
    std::map<std::string, std::string> ours = ReadTree(folders[0]);
    for (size_t i = 1; i < n; ++i) {
      if (!active[i] || extractors[i].plainCopy) continue;
      if (ReadTree(folders[i]) != ours) {
        row.figures[i].status = "FAILED: output differs from ours";
        active[i] = false;
      } else {
        row.notes.push_back(extractors[i].engine + "'s output is identical to ours (" +
                            std::to_string(ours.size()) + " files)");
      }
    }
  }

  // 2. Timed runs, interleaved so that a slow spell of the machine hits all alike.
  std::vector<std::vector<double>> wall(n), cpu(n);
  for (int r = 0; r < repeat; ++r) {
    for (size_t i = 0; i < n; ++i) {
      if (!active[i]) continue;
      RemoveTree(folders[i]);
      MakeFolders(folders[i]);
      ProcessRun run = RunProcess(extractors[i].command(archive, folders[i]),
                                  StdoutPath(extractors[i], folders[i]));
      if (run.exitCode != 0) {
        row.figures[i].status = "FAILED on a timed run (exit " + std::to_string(run.exitCode) + ")";
        row.checkFailed = row.checkFailed || i == 0;
        active[i] = false;
        continue;
      }
      wall[i].push_back(std::max(0.0, run.seconds - extractors[i].startupSeconds));
      cpu[i].push_back(run.seconds > 0 ? run.cpuSeconds / run.seconds : 0);
      row.figures[i].peakKb = std::max(row.figures[i].peakKb, run.maxRssKb);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    RemoveTree(folders[i]);
    if (!active[i]) continue;
    row.figures[i].seconds = Median(wall[i]);
    row.figures[i].cpuShare = Median(cpu[i]);
    if (extractors[i].startupSeconds > 0) {
      char note[160];
      std::snprintf(note, sizeof note,
                    "%s: %.0f ms of start-up (measured apart, one-entry archive) taken off each run",
                    extractors[i].engine.c_str(), extractors[i].startupSeconds * 1000);
      row.notes.push_back(note);
    }
  }
}
