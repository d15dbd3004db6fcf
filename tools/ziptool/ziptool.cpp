// ziptool: the engine on the command line — list, extract or test an archive.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "engine/unzip.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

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
               "       ziptool test ARCHIVE\n");
  return 2;
}

// The engine's form of a path given on the command line: natively an absolute
// Linux path seen through drive C rooted at "/", on Windows the path itself.
std::string ToEnginePath(const std::string& path) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored);
  return Platform::EnginePath(absolute.string());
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
  PrintLine(stderr, "ziptool: %s was not extracted: %s (%d)\n", name.c_str(), ResultName(result),
            int(result));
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
              record.Name, record.Method, record.Flags, record.CompressedSize,
              record.UncompressedSize, unsigned(record.Crc32), unsigned(record.DateTime),
              record.Attributes, record.HeaderOffset);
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

int Extract(const std::string& archive, const std::string& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  TExtractSummary summary =
      ExtractAllFromZip(ToEnginePath(archive), AsFolder(ToEnginePath(folder)),
                        [&](const std::string& name, int32_t result) {
                          if (!name.empty() && name.back() == '\\' && result == uzOk) return;
                          PrintLine(stdout, "%d\t%s\n", int(result), name.c_str());
                          if (result != uzOk) ReportFailure(name, result);
                        });
  // A failure of the archive itself (not an archive, a directory that ends
  // early) gets its own line, with the archive's name.
  if (summary.ArchiveResult != uzOk) {
    PrintLine(stdout, "%d\t%s\n", int(summary.ArchiveResult), summary.FirstFailedName.c_str());
    ReportFailure(summary.FirstFailedName, summary.ArchiveResult);
  }
  std::fflush(stdout);
  return summary.FirstFailure == uzOk ? 0 : 1;
}

int Test(const std::string& archive) {
  std::random_device seed;
  fs::path folder = fs::temp_directory_path() / ("ziptool-" + std::to_string(seed()));
  int status = Extract(archive, folder.string());
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);  // the engine leaves it inside
  fs::remove_all(folder, ignored);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  BufferOutput();
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "test") == 0) return Test(argv[2]);
  return Usage();
}
