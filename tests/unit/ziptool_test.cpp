// ziptool: the built tool run on generated archives, its output formats and
// exit codes for list, extract, test, check and pack-folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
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
  // Runs the tool with `args`, its two output streams sent to files, or
  // both to the one file of `out` (`err` then empty).
  ToolRun Tool(const std::string& args, bool oneStream = false,
               const std::string& environment = "") {
    std::string command = environment + "\"" + HostPath(ZIPTOOL_PATH) + "\" " + args + " >\"" +
                          temp_.Native("out.txt") + "\" 2>" +
                          (oneStream ? std::string("&1") : "\"" + temp_.Native("err.txt") + "\"");
    temp_.Write("err.txt", Bytes());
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

// A directory that ends before what its end record declares is listed as
// far as it goes, and the list fails with the walk's last result.
TEST_F(ZiptoolTest, ListOfADirectoryThatEndsEarlyFails) {
  Bytes zip = BuildZip({StoredEntry("a", TextBytes("a")), StoredEntry("b", TextBytes("b")),
                        StoredEntry("c", TextBytes("c"))});
  zip[CentralRecordPositions(zip)[1]] ^= 0xFF;
  temp_.Write("x.zip", zip);
  ToolRun run = Tool("list \"" + temp_.Native("x.zip") + "\"");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.substr(0, 2), "a\t");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  EXPECT_NE(run.err.find("the directory ends before the records that its end record declares "
                         "(FindNextInZip: 1)"),
            std::string::npos)
      << run.err;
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

// Small hostile or damaged archives, one per row: the line of each entry
// (and of the archive itself when it fails as a whole), the exit code, and
// what is left in the target folder.
struct HostileCase {
  std::string what;
  Bytes zip;
  std::string archiveName;
  std::string out;
  int status;
  std::vector<std::string> files;
};

std::vector<ZipEntryPlan> Numbered(int count) {
  std::vector<ZipEntryPlan> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back(StoredEntry("e" + std::to_string(i), TextBytes("entry " + std::to_string(i))));
  return entries;
}

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  const std::vector<ZipEntryPlan> thirteen = Numbered(13);
  const Bytes intact = BuildZip(thirteen);
  std::string allThirteen;
  std::vector<std::string> thirteenFiles;
  for (const auto& e : thirteen) {
    allThirteen += "0\t" + e.name + "\n";
    thirteenFiles.push_back(e.name);
  }
  std::sort(thirteenFiles.begin(), thirteenFiles.end());

  Bytes fifthDamaged = intact;
  fifthDamaged[CentralRecordPositions(intact)[4]] ^= 0xFF;
  cases.push_back({"directory damaged in its 5th of 13 records", fifthDamaged, "a.zip",
                   "0\te0\n0\te1\n0\te2\n0\te3\n4\ta.zip\n", 1, {"e0", "e1", "e2", "e3"}});
  Bytes countHigh = intact;
  Poke16(countHigh, EndRecordPosition(intact) + 10, 14);
  cases.push_back({"end record counts 14 records of 13", countHigh, "a.zip",
                   allThirteen + "4\ta.zip\n", 1, thirteenFiles});

  cases.push_back({"not an archive", TextBytes("plain text, no archive"), "a.zip", "4\ta.zip\n", 1,
                   {}});
  Bytes firstByte = intact;
  firstByte[0] = 'Q';
  cases.push_back({"first byte damaged", firstByte, "a.zip", "4\ta.zip\n", 1, {}});
  cases.push_back({"end record cut off", Bytes(intact.begin(), intact.end() - 22), "a.zip",
                   "4\ta.zip\n", 1, {}});
  cases.push_back({"archive path without a dot", intact, "archive", "4\tarchive\n", 1, {}});
  cases.push_back({"archive without entries", BuildZip({}), "a.zip", "", 0, {}});

  ZipOptions nestedComment;
  const Bytes nested = BuildZip({StoredEntry("inner.txt", TextBytes("inner"))});
  nestedComment.comment.assign(nested.begin(), nested.end());
  cases.push_back({"archive stored in the archive comment",
                   BuildZip({StoredEntry("x.txt", TextBytes("x"))}, nestedComment), "a.zip",
                   "0\tx.txt\n", 0, {"x.txt"}});

  cases.push_back({"folder entries in the way of a file",
                   BuildZip({StoredEntry("f", TextBytes("file")), StoredEntry("f/", Bytes{}),
                             StoredEntry("f/g/", Bytes{})}),
                   "a.zip", "0\tf\n2\tf\\\n2\tf\\g\\\n", 1, {"f"}});

  std::vector<ZipEntryPlan> longRecord = {StoredEntry("a.txt", TextBytes("a")),
                                          StoredEntry("b.txt", TextBytes("b")),
                                          StoredEntry("c.txt", TextBytes("c"))};
  longRecord[1].comment = std::string(64000, 'k');
  cases.push_back({"a record with a 64000-byte comment", BuildZip(longRecord), "a.zip",
                   "0\ta.txt\n0\tb.txt\n0\tc.txt\n", 0, {"a.txt", "b.txt", "c.txt"}});

  // Device names, in any case, with any extension, in any folder, with the
  // trailing dots and spaces that Windows drops; and names that only look so.
  const char* devices[] = {"NUL", "nul.txt", "aux", "Con.tar.gz", "PRN", "com1", "COM9.log",
                           "lpt1", "LPT9", "dir/nul", "con/x.txt", "Nul. ", "aux .txt",
                           "COM3..", "conin$", "COM\xC2\xB9", "lPt0.x"};
  const char* lookalikes[] = {"COM10", "NULL", "console.txt", "lpt", "xnul", "nul-x", "com"};
  std::vector<ZipEntryPlan> named;
  std::string namedOut;
  std::vector<std::string> namedFiles;
  for (const char* name : devices) {
    named.push_back(StoredEntry(name, TextBytes("device")));
    named.back().flags = 0x800;  // names in UTF-8, as "COM\xC2\xB9" (superscript one) is
    std::string walked = name;
    std::replace(walked.begin(), walked.end(), '/', '\\');
    namedOut += "4\t" + walked + "\n";
  }
  for (const char* name : lookalikes) {
    named.push_back(StoredEntry(name, TextBytes("file")));
    namedOut += std::string("0\t") + name + "\n";
    namedFiles.push_back(name);
  }
  std::sort(namedFiles.begin(), namedFiles.end());
  cases.push_back({"Windows device names", BuildZip(named), "a.zip", namedOut, 1, namedFiles});

  // Overlapping entries: records naming one local header, data that runs
  // over the next local header, data that runs into the directory.
  std::vector<ZipEntryPlan> four = Numbered(4);
  Bytes sameHeader = BuildZip(four);
  std::vector<size_t> records = CentralRecordPositions(sameHeader);
  std::vector<int32_t> offsets = LocalHeaderOffsets(four);
  Poke32(sameHeader, records[1] + 42, uint32_t(offsets[0]));
  Poke32(sameHeader, records[2] + 42, uint32_t(offsets[0]));
  cases.push_back({"three records naming one local header", sameHeader, "a.zip",
                   "4\te0\n4\te1\n4\te2\n0\te3\n", 1, {"e3"}});
  Bytes overNext = BuildZip(four);
  Poke32(overNext, size_t(offsets[1]) + 18, uint32_t(offsets[2] - offsets[1]));  // over e2's header
  cases.push_back({"data running over the next local header", overNext, "a.zip",
                   "0\te0\n4\te1\n4\te2\n0\te3\n", 1, {"e0", "e3"}});
  Bytes intoDirectory = BuildZip(four);
  Poke32(intoDirectory, size_t(offsets[3]) + 18,
         uint32_t(CentralRecordPositions(intoDirectory)[0] - offsets[3]));
  cases.push_back({"data running into the directory", intoDirectory, "a.zip",
                   "0\te0\n0\te1\n0\te2\n4\te3\n", 1, {"e0", "e1", "e2"}});
  return cases;
}

TEST_F(ZiptoolTest, HostileArchivesFailTruthfully) {
  int row = 0;
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.what);
    std::string folder = "case" + std::to_string(row++);
    temp_.Write(folder + "/" + c.archiveName, c.zip);
    ToolRun run = Tool("extract \"" + temp_.Native(folder + "/" + c.archiveName) + "\" \"" +
                       temp_.Native(folder + "/out") + "\"");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(temp_.Tree(folder + "/out"), c.files);
  }
}

// Both streams in one file: each failure's sentence comes right after its
// entry's line, though standard output is held in its buffer off a terminal
// while standard error goes out at each line.
TEST_F(ZiptoolTest, LinesAndSentencesKeepTheirOrderInOneStream) {
  ZipEntryPlan bad = StoredEntry("bad.txt", TextBytes("damaged"));
  bad.overrideCrc = true;
  bad.crc = 7;
  std::vector<ZipEntryPlan> entries = Numbered(40);
  entries.insert(entries.begin() + 30, bad);
  entries.insert(entries.begin() + 2, bad);
  std::string expected;
  for (const ZipEntryPlan& e : entries) {
    const bool failing = e.name == "bad.txt";
    expected += std::string(failing ? "1\t" : "0\t") + e.name + "\n";
    if (failing) expected += "ziptool: bad.txt was not extracted: uzCrcError (1)\n";
  }
  ToolRun run = Tool("extract " + Archive(entries) + " \"" + temp_.Native("out") + "\"", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

// Control characters in a name would break the one-line-per-entry output:
// they are printed in caret form, and "^" itself doubled.
TEST_F(ZiptoolTest, PrintedNamesEscapeControlCharacters) {
  std::string archive = Archive({StoredEntry("a\tb\nc.txt", TextBytes("A")),
                                 StoredEntry("x^y", TextBytes("B"))});
  ToolRun list = Tool("list " + archive);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.substr(0, list.out.find('\t')), "a^Ib^Jc.txt");
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2);
  EXPECT_NE(list.out.find("\nx^^y\t"), std::string::npos) << list.out;
  // Windows refuses the first name (result 2), Linux takes it: the names are
  // printed the same way.
  ToolRun test = Tool("test " + archive);
  EXPECT_EQ(test.out.substr(test.out.find('\t')), "\ta^Ib^Jc.txt\n0\tx^^y\n");
}

// check: one sentence a line per problem on standard output; exit 0 without
// any, 1 with some.
TEST_F(ZiptoolTest, CheckTellsEachProblemInOneLineAndExitsByThem) {
  ZipEntryPlan bzip2 = StoredEntry("b.txt", TextBytes("B"));
  bzip2.method = 12;
  bzip2.compressed = TextBytes("BZh9");
  const std::string bad = Archive({StoredEntry("Quoi?.txt", TextBytes("A")), bzip2});
  const std::string methodLine =
      "entry \"b.txt\" uses bzip2 (method 12), which the installer cannot extract: make the ZIP "
      "again with deflate (the default of every ZIP tool)\n";
  ToolRun windows = Tool("check --windows-names " + bad);
  EXPECT_EQ(windows.status, 1);
  EXPECT_EQ(windows.out,
            "entry \"Quoi?.txt\" holds '?', which Windows does not allow in a file name: rename "
            "it\n" + methodLine);
  EXPECT_EQ(windows.err, "");
  // The engine's rules alone (the name is tested as the system takes it).
  ToolRun engineOnly = Tool("check " + bad);
  EXPECT_EQ(engineOnly.status, 1);
  EXPECT_EQ(engineOnly.out, methodLine);

  const std::string good = Archive({StoredEntry("d/" + std::string(200, 'n'), TextBytes("A"))});
  ToolRun fine = Tool("check --windows-names --pack-name Orvalis " + good);
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.out + fine.err, "");
  // The pack's folder makes the path: 24 + 36 characters of folder, 202 of entry.
  ToolRun longName = Tool("check --pack-name " + std::string(35, 'P') + " " + good);
  EXPECT_EQ(longName.status, 1);
  EXPECT_NE(longName.out.find(", 262 characters"), std::string::npos) << longName.out;
  ToolRun device = Tool("check --windows-names --pack-name COM0 " + good);
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.out, "the name \"COM0\" is taken by the Windows device COM0\n");
  ToolRun missing = Tool("check \"" + temp_.Native("missing.zip") + "\"");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "the archive is not a readable ZIP archive (the installer's walk cannot start)\n");
}

TEST_F(ZiptoolTest, PackFolderPrintsWhereAPackIsInstalled) {
  ToolRun run = Tool("pack-folder Orvalis");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "C:\\Program files\\TALVEN\\Orvalis\\\n");
}

#ifndef _WIN32
// test and check work in a scratch folder of the temporary folder, and leave
// nothing there, whatever the archive held.
TEST_F(ZiptoolTest, TestAndCheckLeaveTheTemporaryFolderAsTheyFoundIt) {
  ASSERT_EQ(Platform::CreateFolder(temp_.Engine("tmp").c_str()), 0u);
  ZipEntryPlan bad = StoredEntry("d/bad.txt", TextBytes("damaged"));
  bad.overrideCrc = true;
  const std::string archive = Archive({StoredEntry("a/b/c.txt", TextBytes("C")),
                                       StoredEntry("e/", TextBytes("")), bad});
  for (const char* command : {"test ", "check --windows-names "}) {
    ToolRun run = Tool(command + archive + "", false, "TMPDIR=\"" + temp_.Native("tmp") + "\" ");
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(temp_.Tree("tmp"), std::vector<std::string>()) << command;
  }
}
#endif

TEST_F(ZiptoolTest, WrongArgumentsPrintTheUsage) {
  for (const char* args : {"", "list", "extract a.zip", "unpack a.zip", "check", "check --frob a.zip",
                           "check --target-folder", "pack-folder"}) {
    ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("usage: ziptool"), std::string::npos) << args;
  }
}

}  // namespace
