// ziptool: the built tool run on generated archives, its output formats and
// exit codes for list, extract and test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

std::string HostPath(std::string path) {
#ifdef _WIN32
  // CMake names the tool with its Linux path; Wine shows that root as Z:.
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.size() > 1 && path[0] == '\\') path = "Z:" + path;
#endif
  return path;
}

// The tool's output, with Windows line ends (text-mode streams) made plain.
std::string Text(const Bytes& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += char(bytes[i]);
  return text;
}

class ZiptoolTest : public ::testing::Test {
 protected:
  // Runs the tool with `args`, its two output streams sent to files.
  ToolRun Tool(const std::string& args) {
    std::string command = "\"" + HostPath(ZIPTOOL_PATH) + "\" " + args + " >\"" +
                          temp_.Native("out.txt") + "\" 2>\"" + temp_.Native("err.txt") + "\"";
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd /c keeps the inner quotes this way
#endif
    int status = std::system(command.c_str());
#ifndef _WIN32
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return {status, Text(temp_.Read("out.txt")), Text(temp_.Read("err.txt"))};
  }
  std::string Archive(const std::vector<ZipEntryPlan>& entries, const ZipOptions& options = {}) {
    temp_.Write("a.zip", BuildZip(entries, options));
    return "\"" + temp_.Native("a.zip") + "\"";
  }

  TempFolder temp_;
};

TEST_F(ZiptoolTest, ListPrintsOneTabSeparatedLinePerEntry) {
  std::vector<ZipEntryPlan> entries = {StoredEntry("a.txt", TextBytes("hello")),
                                       StoredEntry("d/", TextBytes("")),
                                       StoredEntry("sub/b.bin", TextBytes("123456789"))};
  entries[0].dosDate = 0x5A21;
  entries[0].dosTime = 0x6B3C;
  entries[0].externalAttributes = 0x20;
  entries[1].externalAttributes = 0x10;
  entries[2].method = 8;
  entries[2].flags = 2;
  entries[2].compressed = TextBytes("xyz");
  entries[2].host = 3;
  entries[2].externalAttributes = 0x81A40000;
  ZipOptions options;
  options.prefix = Bytes(7, 0);
  ToolRun run = Tool("list " + Archive(entries, options));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "a.txt\t0\t0\t5\t5\t3610a686\t5a216b3c\t32\t7\n"
                "d\\\t0\t0\t0\t0\t00000000\t00210000\t16\t%d\n"
                "sub\\b.bin\t8\t2\t3\t9\tcbf43926\t00210000\t0\t%d\n",
                7 + 30 + 5 + 5, 7 + 30 + 5 + 5 + 30 + 2);
  EXPECT_EQ(run.out, expected);
}

struct ListFailureCase {
  const char* what;
  Bytes bytes;
  const char* err;
};

// A sentence naming the archive, what the result means, and the result.
TEST_F(ZiptoolTest, ListOfANonArchiveSaysWhyWithTheWalkResultAndFails) {
  const Bytes empty = BuildZip({});
  Bytes behindPrefix(100, 0);
  behindPrefix.insert(behindPrefix.end(), empty.begin(), empty.end());
  const ListFailureCase cases[] = {
      {"no end record", TextBytes("not an archive at all"),
       ": not a ZIP archive, or it cannot be read (FindFirstInZip: -1)\n"},
      {"empty archive", empty,
       ": no room for a directory before the end record (an empty archive) (FindFirstInZip: -2)\n"},
      {"empty archive behind a prefix", behindPrefix,
       ": no valid first directory record (FindFirstInZip: 1)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_.Write("x.zip", c.bytes);
    ToolRun run = Tool("list \"" + temp_.Native("x.zip") + "\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ziptool: " + temp_.Native("x.zip") + c.err);
  }
  EXPECT_EQ(Tool("list \"" + temp_.Native("missing.zip") + "\"").err,
            "ziptool: " + temp_.Native("missing.zip") +
                ": not a ZIP archive, or it cannot be read (FindFirstInZip: -1)\n");
}

// One "result<TAB>name" line per file entry (and per refused or failed folder
// entry); the exit code is 0 only when every one was uzOk.
TEST_F(ZiptoolTest, ExtractAndTestPrintResultAndNamePerFile) {
  ZipEntryPlan bad = StoredEntry("bad.txt", TextBytes("damaged"));
  bad.overrideCrc = true;
  bad.crc = 7;
  std::string archive =
      Archive({StoredEntry("a.txt", TextBytes("A")), StoredEntry("f/", TextBytes("")),
               StoredEntry("f/b.txt", TextBytes("B")), bad,
               StoredEntry("../evil.txt", TextBytes("E")), StoredEntry("C:x", TextBytes("E"))});
  const char* expected = "0\ta.txt\n0\tf\\b.txt\n1\tbad.txt\n4\t..\\evil.txt\n4\tC:x\n";
  // Each failure also in a sentence, with the result's name.
  const char* expectedErr =
      "ziptool: bad.txt was not extracted: uzCrcError (1)\n"
      "ziptool: ..\\evil.txt was not extracted: uzArchiveError (4)\n"
      "ziptool: C:x was not extracted: uzArchiveError (4)\n";
  for (const char* command : {"extract", "test"}) {
    SCOPED_TRACE(command);
    std::string args = std::string(command) + " " + archive;
    if (std::string(command) == "extract") args += " \"" + temp_.Native("out") + "\"";
    ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, expectedErr);
  }
  EXPECT_EQ(temp_.Read("out/f/b.txt"), TextBytes("B"));
  EXPECT_FALSE(temp_.Exists("out/bad.txt"));
  EXPECT_FALSE(temp_.Exists("evil.txt"));

  std::string good =
      Archive({StoredEntry("a.txt", TextBytes("A")), StoredEntry("e/", TextBytes(""))});
  for (const char* command : {"test", "extract"}) {
    std::string args = std::string(command) + " " + good;
    if (std::string(command) == "extract") args += " \"" + temp_.Native("good") + "\"";
    ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out, "0\ta.txt\n") << command;
    EXPECT_EQ(run.err, "") << command;
  }
  EXPECT_TRUE(temp_.IsFolder("good/e"));
}

TEST_F(ZiptoolTest, WrongArgumentsPrintTheUsage) {
  for (const char* args : {"", "list", "extract a.zip", "unpack a.zip"}) {
    ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("usage: ziptool"), std::string::npos) << args;
  }
}

}  // namespace
