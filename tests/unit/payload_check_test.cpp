// The payload check: every entry through the installer's walk, name rules and
// extraction under a pack's target folder, with Windows' own name rules; one
// sentence per problem. And the tables it shares with the engine: the method
// table (dispatch, supported set, names) and the device names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "archive/entry_names.h"
#include "archive/payload_check.h"
#include "archive/windows_names.h"
#include "engine/methods.h"
#include "engine/unzip.h"
#include "tests/support/encoded_entry.h"
#include "tests/support/little_endian_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

constexpr char kTarget[] = "C:\\Program files\\TALVEN\\Pack\\";

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class PayloadCheckTest : public ::testing::Test {
 protected:
  std::vector<std::string> Check(const std::vector<ZipEntryPlan>& entries,
                                 bool windowsNames = true, bool keepSystemFiles = false) {
    temp_.Write("p.zip", BuildZip(entries));
    return CheckArchive(temp_.Engine("p.zip"), windowsNames, keepSystemFiles);
  }
  std::vector<std::string> CheckArchive(const std::string& archive, bool windowsNames = true,
                                        bool keepSystemFiles = false) {
    Platform::CreateFolder(temp_.Engine("scratch").c_str());
    TPayloadCheck check;
    check.TargetFolder = kTarget;
    check.ScratchFolder = temp_.Engine("scratch\\");
    check.WindowsNames = windowsNames;
    check.KeepSystemFiles = keepSystemFiles;
    return CheckPayload(archive, check);
  }
  // The scratch folder is left empty, whatever the payload held.
  void ExpectScratchEmpty() { EXPECT_EQ(temp_.Tree("scratch"), std::vector<std::string>()); }

  ScopedTestHooks hooks_;
  TempFolder temp_;
};

// A stored entry; a name beyond ASCII is UTF-8, flagged so (bit 11).
ZipEntryPlan Text(const std::string& name, const std::string& text = "some text") {
  ZipEntryPlan e = StoredEntry(name, TextBytes(text));
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) e.flags = kFlagUtf8Name;
  return e;
}

struct BadPayload {
  const char* what;
  std::vector<ZipEntryPlan> entries;
  const char* sentence;  // the one problem told
};

ZipEntryPlan WithMethod(ZipEntryPlan e, uint16_t method) {
  e.method = method;
  e.compressed = TextBytes("not decodable data");
  return e;
}

ZipEntryPlan WithFlags(ZipEntryPlan e, uint16_t flags) {
  e.flags = flags;
  return e;
}

ZipEntryPlan WithWrongCrc(ZipEntryPlan e) {
  e.overrideCrc = true;
  e.crc = 0x12345678;
  return e;
}

TEST_F(PayloadCheckTest, EachPayloadThatWouldNotInstallWholeGetsOneSentenceNamingTheEntry) {
  const std::string deep = std::string(240, 'n') + ".txt";  // 268 characters under kTarget
  const BadPayload cases[] = {
      {"question mark", {Text("ok.txt"), Text("Quoi?.txt")},
       "entry \"Quoi?.txt\" holds '?', which Windows does not allow in a file name: rename it"},
      {"star and quote", {Text("a*b.txt")}, "entry \"a*b.txt\" holds '*'"},
      {"control character", {Text("a\tb.txt")}, "entry \"a^Ib.txt\" holds '\\t'"},
      {"colon", {Text("10:30.txt")},
       "entry \"10:30.txt\" holds ':', which Windows takes for a drive or a stream"},
      {"device", {Text("CON.txt")},
       "entry \"CON.txt\" holds \"CON.txt\", which Windows takes for the device CON in every "
       "folder: rename it"},
      {"device in a folder", {Text("d/com0/x.txt")}, "takes for the device COM0"},
      {"parent folder", {Text("../dehors.txt")},
       "entry \"..\\dehors.txt\" leads out of the installation folder"},
      {"absolute path", {Text("/racine.txt")}, "entry \"\\racine.txt\" is an absolute path"},
      {"case", {Text("Image.png", "one"), Text("image.png", "two")},
       "entries \"Image.png\" and \"image.png\" are one name for Windows, which ignores case and "
       "the dots and spaces that end a name: only one would be installed"},
      {"accented case", {Text("\xC3\x89t\xC3\xA9.txt"), Text("\xC3\xA9T\xC3\x89.TXT")},
       "are one name for Windows"},
      {"trailing dot", {Text("notes"), Text("notes.")}, "entries \"notes\" and \"notes.\""},
      {"file and folder", {Text("Dossier"), Text("dossier/a.txt")},
       "entries \"Dossier\" and \"dossier\\\" are one name"},
      {"same name twice", {Text("a.txt", "one"), Text("a.txt", "two")},
       "entry \"a.txt\" appears twice in the archive: only one would be installed"},
      {"bzip2", {WithMethod(Text("b.txt"), 12)},
       "entry \"b.txt\" uses bzip2 (method 12), which the installer cannot extract: make the ZIP "
       "again with deflate (the default of every ZIP tool)"},
      {"Deflate64", {WithMethod(Text("b.txt"), 9)}, "uses Deflate64 (method 9)"},
      {"LZMA", {WithMethod(Text("b.txt"), 14)}, "uses LZMA (method 14)"},
      {"PPMd", {WithMethod(Text("b.txt"), 98)}, "uses PPMd (method 98)"},
      {"XZ", {WithMethod(Text("b.txt"), 95)}, "uses XZ (method 95)"},
      {"Zstandard", {WithMethod(Text("b.txt"), 93)}, "uses Zstandard (method 93)"},
      {"unknown method", {WithMethod(Text("b.txt"), 77)},
       "uses an unknown compression method (77), which the installer cannot extract"},
      {"encrypted", {WithFlags(Text("s.txt"), 1)},
       "entry \"s.txt\" is encrypted, which the installer cannot extract: make the ZIP again "
       "without a password"},
      {"damaged", {WithWrongCrc(Text("d.txt"))},
       "entry \"d.txt\" is damaged: its data does not give its CRC-32"},
      {"too long under the target folder", {Text(deep)},
       "characters, and Windows takes at most 259: shorten its path (or the pack's name)"},
      {"macOS resource folder", {Text("a.txt"), Text("__MACOSX/._a.txt"), Text("__MACOSX/._b")},
       "entry \"__MACOSX\\._a.txt\" lies in \"__MACOSX\\\", a folder of resources that macOS "
       "adds to the ZIPs it makes, not content"},
      {".DS_Store", {Text("d/.DS_Store")},
       "entry \"d\\.DS_Store\" is a file that macOS makes in its folders, not content: remove it "
       "from the ZIP (or accept it with --keep-system-files)"},
      {"Thumbs.db", {Text("images/thumbs.db")}, "is a file of picture previews that Windows makes"},
      {"desktop.ini", {Text("Desktop.ini")}, "is a file of folder settings that Windows makes"},
  };
  for (const BadPayload& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = Check(c.entries);
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_NE(problems[0].find(c.sentence), std::string::npos) << problems[0];
    ExpectScratchEmpty();
  }
}

TEST_F(PayloadCheckTest, APayloadThatInstallsWholeHasNoProblem) {
  const std::vector<ZipEntryPlan> entries = {
      Text("a.txt"), EncodedEntry("d/b.txt", 8, TextBytes("deflated text")), StoredEntry("d/", Bytes()), Text("d/e/c.txt"), Text("F\xC3\xAAte.txt"),
      // Folders named twice, differently, are one folder: nothing is lost.
      Text("Dossier./x.txt"), Text("DOSSIER/y.txt"), Text("CONSOLE.txt"), Text("COM10.txt"),
      Text(std::string(230, 'n'))};  // 255 characters under kTarget
  EXPECT_EQ(Joined(Check(entries)), "");
  ExpectScratchEmpty();
}

// Without Windows' name rules, the engine's own still hold; the system files
// are content when asked.
TEST_F(PayloadCheckTest, TheOptionsTurnOffOnlyTheirOwnRules) {
  EXPECT_EQ(Joined(Check({Text("Quoi?.txt"), Text("a"), Text("A")}, false)), "");
  EXPECT_EQ(Check({Text("CON.txt")}, false).size(), 1u);
  EXPECT_EQ(Check({Text("../x")}, false).size(), 1u);
  EXPECT_EQ(Joined(Check({Text("__MACOSX/._a"), Text(".DS_Store"), Text("Thumbs.db")}, true, true)),
            "");
}

TEST_F(PayloadCheckTest, EveryProblemIsToldInTheDirectorysOrder) {
  const std::vector<std::string> problems =
      Check({Text("Quoi?.txt"), Text("ok"), Text("CON"), WithMethod(Text("b"), 12)});
  ASSERT_EQ(problems.size(), 3u) << Joined(problems);
  EXPECT_EQ(problems[0].rfind("entry \"Quoi?.txt\"", 0), 0u);
  EXPECT_EQ(problems[1].rfind("entry \"CON\"", 0), 0u);
  EXPECT_EQ(problems[2].rfind("entry \"b\" uses bzip2", 0), 0u);
}

TEST_F(PayloadCheckTest, AnArchiveThatCannotBeWalkedIsOneSentence) {
  temp_.Write("text.zip", TextBytes("not an archive at all"));
  temp_.Write("empty.zip", BuildZip({}));
  Bytes cut = BuildZip({Text("a"), Text("b"), Text("c")});
  cut[CentralRecordPositions(cut)[1]] ^= 0xFF;
  temp_.Write("cut.zip", cut);
  EXPECT_EQ(Joined(CheckArchive(temp_.Engine("text.zip"))),
            "the archive is not a readable ZIP archive (the installer's walk cannot start)\n");
  EXPECT_EQ(Joined(CheckArchive(temp_.Engine("empty.zip"))), "the archive holds no entries\n");
  EXPECT_EQ(Joined(CheckArchive(temp_.Engine("cut.zip"))),
            "the archive has a directory that ends before the records its end record declares "
            "(a damaged or cut archive): make the ZIP again\n");
}

// An entry whose Zip64 extra field declares 4.5 GB (the records' sizes are the
// 0xFFFFFFFF marker) holds 16 bytes: the installer cannot write it, and the
// check refuses it by name.
ZipEntryPlan DeclaredHuge(const std::string& name) {
  const uint64_t size = 4831838208u;  // 4.5 GiB
  ZipEntryPlan e = Text(name, "0123456789abcdef");
  Bytes extra;
  Put16(extra, 0x0001);
  Put16(extra, 16);
  for (int i = 0; i < 2; ++i) {
    Put32(extra, uint32_t(size));
    Put32(extra, uint32_t(size >> 32));
  }
  e.localExtra = e.centralExtra = extra;
  e.declaredCompressedSize = e.declaredUncompressedSize = 0xFFFFFFFFu;
  return e;
}

TEST_F(PayloadCheckTest, AnEntryThatDeclaresZip64SizesIsRefusedByName) {
  const std::vector<std::string> problems = Check({Text("a.txt"), DeclaredHuge("big.bin")});
  ASSERT_EQ(problems.size(), 1u) << Joined(problems);
  EXPECT_EQ(problems[0].rfind("entry \"big.bin\" ", 0), 0u) << problems[0];
  ExpectScratchEmpty();
}

// An entry of 4 GiB or more is the engine's uzUnsupported, told as too large.
TEST_F(PayloadCheckTest, AnEntryOf4GiBOrMoreIsToldAsTooLarge) {
  temp_.Write("p.zip", BuildZip({DeclaredHuge("big.bin")}));
  TZipSearchRec record = {};
  ASSERT_EQ(FindFirstInZip(temp_.Engine("p.zip").c_str(), record), kZipEntryFound);
  CloseZipSearch(record);
  EXPECT_EQ(record.UncompressedSize, uint64_t(4831838208u));  // the Zip64 field's
  const std::vector<std::string> problems = CheckArchive(temp_.Engine("p.zip"));
  ASSERT_EQ(problems.size(), 1u) << Joined(problems);
  EXPECT_EQ(problems[0],
            "entry \"big.bin\" is too large for the installer (4 GiB or more: ZIP64 sizes): split "
            "it into files under 4 GiB");
}

// The method table is the one source of dispatch, the supported set and the
// printed names: every number agrees across the three.
TEST_F(PayloadCheckTest, DispatchTheSupportedSetAndTheSentencesFollowTheMethodTable) {
  for (uint16_t method = 0; method < 256; ++method) {
    SCOPED_TRACE(method);
    const TMethod* row = FindMethod(method);
    const bool decoded = MethodIsDecoded(method);
    EXPECT_EQ(decoded, row != nullptr && row->Decode != nullptr);
    EXPECT_EQ(decoded, method <= 6 || method == 8);  // what the engine decodes
    if (method < 32) {
      EXPECT_EQ(decoded, ((SupportedMethods() >> method) & 1u) != 0);
    }
    temp_.Write("m.zip", BuildZip({WithMethod(Text("e"), method)}));
    const int32_t result = UnzipEntry(temp_.Engine("m.zip").c_str(), temp_.Engine("e").c_str(),
                                      0, 0, 0, 0);
    const std::vector<std::string> problems = CheckArchive(temp_.Engine("m.zip"));
    if (decoded) {
      // Dispatched to the decoder, which meets data it cannot decode.
      EXPECT_NE(result, uzUnsupported);
      ASSERT_EQ(problems.size(), 1u) << Joined(problems);
      EXPECT_EQ(problems[0].find("\" uses "), std::string::npos) << problems[0];
    } else {
      EXPECT_EQ(result, uzUnsupported);
      const std::string named = row != nullptr
                                    ? std::string(row->Name) + " (method " + std::to_string(method) + ")"
                                    : "an unknown compression method (" + std::to_string(method) + ")";
      EXPECT_EQ(Joined(problems), "entry \"e\" uses " + named +
                                      ", which the installer cannot extract: make the ZIP again "
                                      "with deflate (the default of every ZIP tool)\n");
    }
  }
}

// The device list is one: every name on it is refused by the extraction's
// safety rule and by the check, with any case and extension.
TEST_F(PayloadCheckTest, TheCheckAndTheExtractionRefuseEveryDeviceOfTheOneList) {
  std::vector<std::string> devices;
  for (const char* const* d = kDeviceNames; *d != nullptr; ++d) devices.push_back(*d);
  for (const char* const* p = kNumberedDevices; *p != nullptr; ++p) {
    for (char digit = '0'; digit <= '9'; ++digit) devices.push_back(std::string(*p) + digit);
    for (const char* superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
      devices.push_back(std::string(*p) + superscript);
  }
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    std::string lower = device;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    for (const std::string& name : {device, lower + ".txt", "d/" + device + " .a."}) {
      EXPECT_EQ(DeviceOf(name.substr(name.find('/') + 1)), device);
      EXPECT_FALSE(IsSafeEntryName(name)) << name;
      const std::vector<std::string> problems = Check({Text(name)});
      ASSERT_EQ(problems.size(), 1u) << Joined(problems);
      EXPECT_NE(problems[0].find("takes for the device " + device + " in every folder"),
                std::string::npos)
          << problems[0];
    }
  }
  for (const char* plain : {"CONSOLE", "COM10", "LPT", "NUL1", "AUXILIARY"})
    EXPECT_EQ(DeviceOf(plain), "") << plain;
}

TEST(WindowsNames, TheKeyIsWhatWindowsComparesNamesBy) {
  const std::pair<const char*, const char*> cases[] = {
      {"Image.png", "IMAGE.PNG"},
      {"a/b\\c", "A\\B\\C"},
      {"notes. . ", "NOTES"},
      {"dossier./x.txt", "DOSSIER\\X.TXT"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},        // été
      {"\xC5\x93uvre", "\xC5\x92UVRE"},                  // œuvre
      {"\xC3\xBF", "\xC5\xB8"},                          // ÿ
      {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81"},          // жё
      {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3"},          // ας
      {"\xC3\x9F", "\xC3\x9F"},                          // ß has no one-letter capital
      {"d\\", "D"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsNameKey(c.first), c.second) << c.first;
}

TEST(WindowsNames, PrintedNamesHoldOnOneLineAndReadBackOneWay) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain\\name.txt", "plain\\name.txt"}, {"a\tb", "a^Ib"},   {"line\nfeed", "line^Jfeed"},
      {"cr\r", "cr^M"},                       {"\x01", "^A"},      {"del\x7F", "del^?"},
      {"caret^", "caret^^"},                  {"^I", "^^I"},       {"F\xC3\xAAte", "F\xC3\xAAte"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.first), c.second) << c.first;
}

TEST(WindowsNames, APackNameIsOneWindowsFolderName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Orvalis", ""},
      {"F\xC3\xAAte d'\xC3\xA9t\xC3\xA9", ""},
      {"CONSOLE", ""},
      {"", "is empty"},
      {"a/b", "holds '/', which a Windows folder name cannot hold (nor any of <>:\"/\\|?*)"},
      {"a\\b", "holds '\\\\'"},
      {"a\tb", "holds '\\t'"},
      {"Quoi?", "holds '?'"},
      {"Pack.", "ends with '.', which Windows drops from folder names"},
      {"Pack ", "ends with ' '"},
      {"nul", "is taken by the Windows device NUL"},
      {"LPT9 .a", "is taken by the Windows device LPT9"},
      {"COM0", "is taken by the Windows device COM0"},
  };
  for (const auto& c : cases) {
    const std::string problem = FolderNameProblem(c.first);
    EXPECT_EQ(problem.substr(0, std::string(c.second).size()), c.second) << c.first;
    EXPECT_EQ(problem.empty(), *c.second == '\0') << c.first;
  }
}

}  // namespace
