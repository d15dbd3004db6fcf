// ziptool: the engine on the command line — list, extract, test or check an archive.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/pack_folder.h"
#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "archive/made_folders.h"
#include "archive/payload_check.h"
#include "engine/unzip.h"
#include "platform/platform.h"

namespace {

// Standard output and error are buffered, and each line goes out in one
// write: at once where a person may be reading it (a terminal, a console;
// standard error always), else when the buffer fills. Left to itself, the
// Windows runtime does not buffer a device (a console, or NUL, as the
// benchmark's output is under Wine), and a formatted print then writes each
// character on its own: a round trip to the system each, more than the
// extraction of a small entry costs.
bool flushEachOutputLine = false;

void BufferOutput() {
  flushEachOutputLine = Platform::StandardOutputIsInteractive();
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 12);
}

__attribute__((format(printf, 2, 3))) void PrintLine(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stream, format, arguments);
  va_end(arguments);
  if (stream == stderr || flushEachOutputLine) std::fflush(stream);
}

int Usage() {
  std::fprintf(stderr,
               "usage: ziptool list ARCHIVE\n"
               "       ziptool extract ARCHIVE FOLDER\n"
               "       ziptool test ARCHIVE\n"
               "       ziptool check [--windows-names] [--keep-system-files]\n"
               "                     [--target-folder FOLDER | --pack-name NAME] ARCHIVE\n"
               "       ziptool pack-folder NAME\n");
  return 2;
}

// The engine's form of a path given on the command line: natively an absolute
// Linux path seen through drive C rooted at "/", on Windows the path itself.
std::string ToEnginePath(const std::string& path) {
  return Platform::EnginePath(Platform::AbsoluteNativePath(path));
}

std::string AsFolder(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// What a failed start of the walk means, by the result of FindFirstInZip.
const char* WalkFailure(int32_t result) {
  switch (result) {
    case kZipUnreadable: return "not a ZIP archive, or it cannot be read";
    case kZipNoRoomForDirectory:
      return "no room for a directory before the end record (an empty archive)";
    case kZipNoEntry: return "no valid first directory record";
    default: return "the walk cannot start";
  }
}

// The sentence on standard error for something that was not extracted,
// after the result lines printed so far.
void ReportFailure(const std::string& name, int32_t result) {
  std::fflush(stdout);
  PrintLine(stderr, "ziptool: %s was not extracted: %s (%d)\n", PrintableName(name).c_str(),
            ResultName(result), int(result));
}

int List(const std::string& archive) {
  TZipSearchRec record = {};
  int32_t result = FindFirstInZip(ToEnginePath(archive).c_str(), record);
  if (result != kZipEntryFound) {
    PrintLine(stderr, "ziptool: %s: %s (FindFirstInZip: %d)\n", archive.c_str(),
              WalkFailure(result), int(result));
    return 1;
  }
  for (; result == kZipEntryFound; result = FindNextInZip(record))
    PrintLine(stdout, "%s\t%u\t%u\t%" PRIu64 "\t%" PRIu64 "\t%08x\t%08x\t%u\t%" PRIu64 "\n",
              PrintableName(record.Name).c_str(), record.Method, record.Flags,
              record.CompressedSize, record.UncompressedSize, unsigned(record.Crc32),
              unsigned(record.DateTime), record.Attributes, record.HeaderOffset);
  CloseZipSearch(record);
  // A walk that ended before the records its end record declares has not
  // listed the whole archive: its last result tells so, and the exit code.
  if (!WalkCoveredTheDirectory(record)) {
    std::fflush(stdout);
    PrintLine(stderr,
              "ziptool: %s: the directory ends before the records that its end record "
              "declares (FindNextInZip: %d)\n",
              archive.c_str(), int(result));
    return 1;
  }
  return 0;
}

// Extracts into `folder` (engine form, ending in "\"); `removeEach` removes
// each file once reported, and the folders made, so that nothing stays.
int ExtractInto(const std::string& archive, const std::string& folder, bool removeEach) {
  TMadeFolders madeFolders;
  TExtractSummary summary = ExtractAllFromZip(
      ToEnginePath(archive), folder, [&](const std::string& name, int32_t result) {
        if (removeEach) {
          madeFolders.Note(name);
          if (result == uzOk && !IsFolderName(name))
            Platform::RemoveFile((folder + name).c_str());
        }
        if (IsFolderName(name) && result == uzOk) return;
        PrintLine(stdout, "%d\t%s\n", int(result), PrintableName(name).c_str());
        if (result != uzOk) ReportFailure(name, result);
      });
  // A failure of the archive itself (not an archive, a directory that ends
  // early) gets its own line, with the archive's name.
  if (summary.ArchiveResult != uzOk) {
    PrintLine(stdout, "%d\t%s\n", int(summary.ArchiveResult),
              PrintableName(summary.FirstFailedName).c_str());
    ReportFailure(summary.FirstFailedName, summary.ArchiveResult);
  }
  std::fflush(stdout);
  if (removeEach) madeFolders.RemoveUnder(folder);
  return summary.FirstFailure == uzOk ? 0 : 1;
}

int Extract(const std::string& archive, const std::string& folder) {
  return ExtractInto(archive, AsFolder(ToEnginePath(folder)), false);
}

// A fresh folder under the system's temporary folder (engine form, ending
// in "\"), or an empty string when none can be made.
std::string MakeScratchFolder(const char* purpose) {
  const std::string parent = Platform::EnginePath(Platform::TemporaryFolder());
  for (uint32_t attempt = 0, seed = Platform::TickCount() * 2654435761u; attempt < 64; ++attempt) {
    const std::string folder =
        parent + "ziptool-" + purpose + "-" + std::to_string(seed + attempt * 7919u);
    if (Platform::CreateFolder(folder.c_str()) == 0) return folder + "\\";
  }
  return std::string();
}

// Removes a scratch folder that the work left empty, after leaving it: the
// engine makes the folder it writes in the current one.
void RemoveScratchFolder(const std::string& folder) {
  Platform::SetCurrentFolder(Platform::EnginePath(Platform::TemporaryFolder()).c_str());
  Platform::RemoveFolder(folder.c_str());
}

int Test(const std::string& archive) {
  const std::string folder = MakeScratchFolder("test");
  if (folder.empty()) {
    PrintLine(stderr, "ziptool: no scratch folder can be made in %s\n",
              Platform::TemporaryFolder().c_str());
    return 1;
  }
  int status = ExtractInto(archive, folder, true);
  RemoveScratchFolder(folder);
  return status;
}

// check: every problem on standard output, one sentence a line; exit 0 when
// there is none, 1 when there is one, 2 for a wrong command line.
int Check(const std::vector<std::string>& arguments) {
  TPayloadCheck check;
  check.TargetFolder = "C:\\";
  std::string packName, archive;
  bool havePackName = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool last = i + 1 == arguments.size();
    if (a == "--windows-names") {
      check.WindowsNames = true;
    } else if (a == "--keep-system-files") {
      check.KeepSystemFiles = true;
    } else if (a == "--target-folder" && !last) {
      check.TargetFolder = AsFolder(arguments[++i]);
    } else if (a == "--pack-name" && !last) {
      packName = arguments[++i];
      havePackName = true;
    } else if (last && (a.empty() || a[0] != '-')) {
      archive = a;
    } else {
      return Usage();
    }
  }
  if (archive.empty()) return Usage();
  if (havePackName) {
    const std::string problem = FolderNameProblem(packName);
    if (!problem.empty()) {
      PrintLine(stdout, "the name \"%s\" %s\n", PrintableName(packName).c_str(), problem.c_str());
      return 1;
    }
    check.TargetFolder = ORVALIS_PACK_PARENT_FOLDER + packName + "\\";
  }
  check.ScratchFolder = MakeScratchFolder("check");
  if (check.ScratchFolder.empty()) {
    PrintLine(stderr, "ziptool: no scratch folder can be made in %s\n",
              Platform::TemporaryFolder().c_str());
    return 2;
  }
  const std::vector<std::string> problems = CheckPayload(ToEnginePath(archive), check);
  RemoveScratchFolder(check.ScratchFolder);
  for (const std::string& problem : problems) PrintLine(stdout, "%s\n", problem.c_str());
  std::fflush(stdout);
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  BufferOutput();
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "test") == 0) return Test(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "check") == 0)
    return Check(std::vector<std::string>(argv + 2, argv + argc));
  if (argc == 3 && std::strcmp(argv[1], "pack-folder") == 0) {
    PrintLine(stdout, "%s%s\\\n", ORVALIS_PACK_PARENT_FOLDER, argv[2]);
    return 0;
  }
  return Usage();
}
