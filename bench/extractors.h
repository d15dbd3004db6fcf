// The programs timed on the file-to-file rows: our ziptool and the peers,
// each as a command line that extracts an archive into a folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/report.h"

struct Extractor {
  std::string engine;    // name in the table
  std::string program;   // what must be installed
  std::function<std::vector<std::string>(const std::string& archive, const std::string& folder)>
      command;
  bool plainCopy = false;  // copies a file instead of extracting: its output is not checked
  std::string skipped{};   // when not empty, why this extractor is not run
  double startupSeconds = 0;  // a fixed cost taken off each timed run (Wine's start-up)
  std::string stdoutName{};   // when not empty, the file in the folder that gets its standard output
};

Extractor OurZiptool();
Extractor Bsdtar();
Extractor SevenZip();
// `cp` of a plain file into the folder: the cost of merely writing the bytes.
Extractor PlainCopy(const std::string& source);
// A gzip decompressor (`igzip`, `libdeflate-gunzip`) run as `program -d -c`
// on the .gz file `gz` (the archive it is handed is ignored), its standard
// output kept as kEntryName in the folder.
Extractor Gunzip(const std::string& program, const std::string& gz);
// ziptool.exe of the win32 build under Wine ("ours-win32"), skipped with a
// reason when the build or Wine is missing. Wine's own start-up, measured
// once on a one-entry archive in `workFolder`, is taken off each run.
Extractor OurZiptoolUnderWine(const std::string& workFolder, int repeat);

struct ExpectedFile {
  std::string name;
  uint32_t crc32 = 0;
  uint64_t size = 0;
};

// What a row checks in every extractor's output folder.
struct OutputCheck {
  std::vector<ExpectedFile> files;  // files that must be there, with these contents
  bool sameAsOurs = false;          // each peer's folder must equal ours, file by file
};

// Runs each extractor once untimed and checks its output, then `repeat`
// timed runs, interleaved across the extractors. The first one is ours.
void RunExtractors(RowResult& row, const std::vector<Extractor>& extractors,
                   const std::string& archive, const std::string& workFolder,
                   const OutputCheck& check, int repeat);
