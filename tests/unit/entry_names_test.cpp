// Entry names: decoded as UTF-8 under flag bit 11 and as code page 437
// otherwise, listed so by the walk, and installed under exactly those names,
// with the 259-character limit counted on the decoded name.
#include "archive/entry_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "engine/unzip.h"
#include "platform/utf8.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"
#include "tests/support/zip_writer.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kUtf8 = kFlagUtf8Name;

// `count` is the number of copies, not of bytes: 300 copies of a two-byte character give 600 bytes
// but only 300 characters, which is the difference the limit cases rely on.
std::string Repeat(const std::string& text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// The length is passed explicitly, so a NUL inside `raw` and the bytes behind it reach the decoder
// too.
std::string Decode(const std::string& raw, uint16_t flags) {
  return DecodeEntryName(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), flags);
}

struct NameCase {
  const char* what;
  std::string raw;
  uint16_t flags;
  std::string name;  // UTF-8
};

// Each case is compared byte for byte with its UTF-8 form. Cases marked as flagged but holding
// malformed UTF-8 must be read wholly in the DOS code page, valid parts included.
TEST(DecodeEntryName, FollowsTheFlagAndTheDosCodePage) {
  // The two limit cases at the end turn on this pair: 257 + 2 = 259 units still fit, while 258 + 2
  // = 260 do not, so the whole pair goes and 258 units remain.
  const std::string smiley = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  // Some literals are split after a hex escape because the escape would otherwise take the
  // following "d" as another hex digit.
  const NameCase cases[] = {
      {"ASCII, no flag", "images/logo 1.gif", 0, "images/logo 1.gif"},
      {"ASCII, flagged", "images/logo 1.gif", kUtf8, "images/logo 1.gif"},
      {"ASCII punctuation", "a\\b ~!#$%&'()+,;=@[]^_`{}.txt", 0, "a\\b ~!#$%&'()+,;=@[]^_`{}.txt"},
      {"UTF-8, flagged", "Cr\xC3\xA9" "dits.txt", kUtf8, u8"Crédits.txt"},
      {"UTF-8 folders", "Th\xC3\xA8mes/G\xC3\xA9ographie.txt", kUtf8, u8"Thèmes/Géographie.txt"},
      {"UTF-8, Hangul", "\xED\x95\x9C\xEA\xB8\x80.txt", kUtf8, u8"한글.txt"},
      {"UTF-8, beyond U+FFFF", "a" + smiley, kUtf8, "a" + smiley},
      {"DOS 0x82", "Cr\x82" "dits.txt", 0, u8"Crédits.txt"},
      {"DOS 0x90", "\x90preuves/niveau 1.txt", 0, u8"Épreuves/niveau 1.txt"},
      {"DOS 0x8A", "Th\x8Ames/Histoire.txt", 0, u8"Thèmes/Histoire.txt"},
      {"DOS umlauts", "\x99lf\x84sser.txt", 0, u8"Ölfässer.txt"},
      {"DOS box drawing", "\xC9\xCD\xBB", 0, u8"╔═╗"},
      // Without the flag the bytes are DOS characters, whatever they look like.
      {"UTF-8 bytes, no flag", "Cr\xC3\xA9" "dits.txt", 0, u8"Cr├⌐dits.txt"},
      // Flagged but not UTF-8: read as the DOS code page, all of it.
      {"DOS bytes, flagged", "Cr\x82" "dits.txt", kUtf8, u8"Crédits.txt"},
      {"half UTF-8, flagged", "\xC3\xA9\x82", kUtf8, u8"├⌐é"},
      {"overlong dots, flagged", "\xC0\xAE\xC0\xAE/escaped", kUtf8, u8"└«└«/escaped"},
      {"surrogate, flagged", "\xED\xA0\x80", kUtf8, u8"φáÇ"},
      {"cut short, flagged", "ab\xE2\x82", kUtf8, u8"abΓé"},
      {"NUL ends the name", std::string("a.txt\0hidden", 12), 0, "a.txt"},
      {"NUL ends a flagged name", std::string("\xC3\xA9\0\x82", 4), kUtf8, u8"é"},
      {"empty", "", 0, ""},
      // The 259-character limit counts decoded characters, in UTF-16 units.
      {"300 ASCII", std::string(300, 'n'), 0, std::string(259, 'n')},
      {"300 UTF-8 e-acute", Repeat("\xC3\xA9", 300), kUtf8, Repeat(u8"é", 259)},
      {"300 DOS e-acute", std::string(300, '\x82'), 0, Repeat(u8"é", 259)},
      {"pair at the limit", std::string(257, 'a') + smiley, kUtf8, std::string(257, 'a') + smiley},
      {"pair past the limit", std::string(258, 'a') + smiley, kUtf8, std::string(258, 'a')},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Decode(c.raw, c.flags);
    EXPECT_EQ(name, c.name);
    // Checked apart from equality so that a name cut inside a sequence or a surrogate pair shows
    // up as such.
    EXPECT_TRUE(Platform::IsValidUtf8(name.data(), name.size()));
    EXPECT_LE(Platform::Utf16Length(name.c_str()), 259u);
  }
}

// The upper half of code page 437, in order, as the IBM PC drew it.
const char kCp437Upper[] =
    u8"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    u8"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u8"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// Byte 0 is left out because a NUL ends a name. Each other byte is checked twice, through the
// table function and as a one-character name.
TEST(DecodeEntryName, CodePage437IsAsciiBelow128AndTheIbmSetAbove) {
  std::u16string upper;
  ASSERT_TRUE(Platform::Utf8ToUtf16(kCp437Upper, upper));
  // Guards the index below: byte 0x82 is 130 and takes upper[2], "é". One character lost from the
  // string would shift all those after it.
  ASSERT_EQ(upper.size(), 128u);
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char16_t expected = byte < 128 ? char16_t(byte) : upper[size_t(byte - 128)];
    EXPECT_EQ(uint32_t(Cp437Character(uint8_t(byte))), uint32_t(expected));
    std::string name;
    Platform::AppendUtf8(name, expected);
    EXPECT_EQ(Decode(std::string(1, char(byte)), 0), name);
  }
#ifdef _WIN32
  // As the system's own conversion of code page 437 reads each byte.
  for (int byte = 1; byte < 256; ++byte) {
    // One byte must give exactly one UTF-16 unit, hence the expected return value of 1. With flags
    // of 0 the control bytes stay control characters instead of becoming glyphs.
    const char in = char(byte);
    wchar_t out = 0;
    ASSERT_EQ(MultiByteToWideChar(437, 0, &in, 1, &out, 1), 1) << byte;
    EXPECT_EQ(uint32_t(Cp437Character(uint8_t(byte))), uint32_t(out)) << byte;
  }
#endif
}

TEST(DecodeEntryName, TheWalkListsDecodedNamesAndKeepsTheFlags) {
  ScopedTestHooks hooks;
  TempFolder folder;
  std::vector<ZipEntryPlan> entries = {
      StoredEntry("Th\xC3\xA8mes/G\xC3\xA9ographie.txt", TextBytes("g")),
      StoredEntry("\x90preuves/niveau 1.txt", TextBytes("n")),
      StoredEntry(Repeat("\xC3\xA9", 300), TextBytes("e")),
      StoredEntry("plain/ascii.txt", TextBytes("a")),
  };
  // Entries 0 and 2 hold UTF-8 and carry the flag; entry 1 holds a DOS byte and entry 3 is plain
  // ASCII.
  entries[0].flags = kUtf8;
  entries[2].flags = kUtf8;
  folder.Write("names.zip", BuildZip(entries));
  const std::string archive = folder.Engine("names.zip");

  std::vector<std::string> names;
  std::vector<uint16_t> flags;
  TZipSearchRec record = {};
  for (int32_t r = FindFirstInZip(archive.c_str(), record); r == kZipEntryFound;
       r = FindNextInZip(record)) {
    // The name is copied into a string here, since the next call is given the same record to fill.
    names.push_back(record.Name);
    flags.push_back(record.Flags);
  }
  CloseZipSearch(record);
  // Listed names have backslashes where the archive has slashes. The third comes from 600 raw
  // bytes and keeps 259 characters, which are 518 bytes.
  EXPECT_EQ(names, (std::vector<std::string>{u8"Thèmes\\Géographie.txt", u8"Épreuves\\niveau 1.txt",
                                             Repeat(u8"é", 259), "plain\\ascii.txt"}));
  EXPECT_EQ(flags, (std::vector<uint16_t>{kUtf8, 0, kUtf8, 0}));
}

// A relative name of exactly `units` UTF-16 units, of "é" in folders short
// enough for any file system, ending in ".txt".
std::string NameOfUnits(size_t units) {
  std::string name;
  size_t used = 0;
  // A folder takes 61 units, 60 letters and a backslash, and ".txt" takes 4. For 200 units, three
  // folders use 183, then 13 letters and ".txt" fill the last 17. The loop leaves 5 to 65 units,
  // so the file name has at least one letter; `units` itself must be at least 5.
  while (units - used > 4 + 61) {
    name += Repeat(u8"é", 60) + "\\";
    used += 61;
  }
  return name + Repeat(u8"é", units - used - 4) + ".txt";
}

class EntryNamesInstallTest : public ::testing::Test {
 protected:
  // The host's path of a UTF-8 name under the target folder.
  fs::path Host(const std::string& name) const {
#ifdef _WIN32
    // u8path reads the bytes as UTF-8; a plain path constructor would take them in the system's
    // code page.
    return fs::u8path(Target() + name);
#else
    return fs::u8path(Platform::NativePath((Target() + name).c_str()));
#endif
  }
  // The trailing backslash lets callers append a relative name directly.
  std::string Target() const { return temp_.Engine("target\\"); }

  // Every file and folder below the target, as UTF-8 "a/b" paths.
  std::vector<std::string> Installed() const {
    std::vector<std::string> items;
    const fs::path root = Host("");
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      std::string path = fs::relative(item.path(), root).generic_u8string();
      // The closing slash tells a folder from a file of the same name and makes empty folders
      // visible.
      items.push_back(path + (item.is_directory() ? "/" : ""));
    }
    // Directory iteration has no fixed order. Strings compare by unsigned byte, so "plain" (0x70)
    // comes before "É" (0xC3).
    std::sort(items.begin(), items.end());
    return items;
  }

  // Packs the entries into one archive and extracts it into the target, noting "name result" for
  // each report. The reports pile up over calls, so a test that indexes them should install once.
  TExtractSummary Install(std::vector<ZipEntryPlan> entries) {
    temp_.Write("pack.zip", BuildZip(entries));
    return ExtractAllFromZip(temp_.Engine("pack.zip"), Target(),
                             [this](const std::string& name, int32_t result) {
                               reports_.push_back(name + " " + std::to_string(result));
                             });
  }

  ScopedTestHooks hooks_;
  TempFolder temp_;
  std::vector<std::string> reports_;
};

TEST_F(EntryNamesInstallTest, FilesGetTheDecodedNamesOfBothEncodings) {
  std::vector<ZipEntryPlan> entries = {
      StoredEntry("Cr\xC3\xA9" "dits.txt", TextBytes("credits")),
      StoredEntry("Th\xC3\xA8mes/G\xC3\xA9ographie.txt", TextBytes("geo")),
      StoredEntry("Th\x8Ames/Histoire.txt", TextBytes("histoire")),  // the same folder, in DOS
      StoredEntry("\x90preuves/niveau 1.txt", TextBytes("niveau")),
      StoredEntry("\xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82\xD1\x8B.txt", TextBytes("ru")),
      StoredEntry("\xC0\xAE\xC0\xAE/escaped-overlong", TextBytes("x")),  // not a way out
      StoredEntry("plain.txt", TextBytes("plain")),
  };
  // Entries 2 and 3 stay unflagged and are read as DOS names; entry 6 is ASCII and reads the same
  // either way.
  for (size_t i : {0, 1, 4, 5}) entries[i].flags = kUtf8;
  TExtractSummary summary = Install(entries);
  EXPECT_EQ(summary.FirstFailure, uzOk) << summary.FirstFailedName;
  // In byte order of their UTF-8.
  EXPECT_EQ(Installed(), (std::vector<std::string>{
                             u8"Crédits.txt", u8"Thèmes/", u8"Thèmes/Géographie.txt",
                             u8"Thèmes/Histoire.txt", u8"plain.txt", u8"Épreuves/",
                             u8"Épreuves/niveau 1.txt", u8"Ответы.txt", u8"└«└«/",
                             u8"└«└«/escaped-overlong"}));
  // "histoire" is 8 bytes: the DOS entry landed in the folder that the UTF-8 entry named.
  EXPECT_EQ(fs::file_size(Host(u8"Thèmes\\Histoire.txt")), 8u);
  // C0 AE is an overlong form of a dot. Decoded leniently, the name would climb to the target's
  // parent, which is where this looks.
  EXPECT_FALSE(fs::exists(Host("..\\escaped-overlong")));
  EXPECT_EQ(reports_.front(), u8"Crédits.txt 0");  // the driver reports decoded names
}

TEST_F(EntryNamesInstallTest, ThePathLimitCountsDecodedCharacters) {
  const size_t targetUnits = Platform::Utf16Length(Target().c_str());
  // Keeps the name long enough for the byte check below: with 119 units of target, 140 remain for
  // the name, and those take 274 bytes.
  ASSERT_LT(targetUnits, 120u);
  const std::string fits = NameOfUnits(259 - targetUnits);
  // One unit more than fits. The limit here is on target and name together, so the name alone is
  // still short enough to be decoded uncut and reported in full.
  const std::string tooLong = NameOfUnits(260 - targetUnits);
  ASSERT_GT(fits.size(), 259u);  // more bytes than characters: once cut at 259 bytes
  ZipEntryPlan fitting = StoredEntry(fits, TextBytes("fits"));
  ZipEntryPlan over = StoredEntry(tooLong, TextBytes("over"));
  fitting.flags = over.flags = kUtf8;
  Install({fitting, over});
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0], fits + " 0");
  // The overlong path fails as a write error, and nothing may be left under that name.
  EXPECT_EQ(reports_[1], tooLong + " " + std::to_string(uzWriteError));
  EXPECT_EQ(fs::file_size(Host(fits)), 4u);
  EXPECT_FALSE(fs::exists(Host(tooLong)));
}

// Archives of other tools, read in place.
TEST(EntryNamesFixtures, NamesOfOtherToolsReadAsTheyWereWritten) {
  const std::string dir = FixturesDir();
  if (dir.empty()) GTEST_SKIP() << "peer fixtures not found (shared/fixtures/peers): skipped";
#ifndef _WIN32
  // Gives the host's root a drive letter, so that the absolute fixture path can be turned into an
  // engine path.
  Platform::SetDriveRoot('Z', "/");
#endif
  struct Case {
    const char* path;
    std::vector<std::string> names;
  } cases[] = {
      {"commons-compress/utf8-7zip-test.zip", {"ascii.txt", u8"Ölfässer.txt", u8"€_for_Dollar.txt"}},
      {"dotnet-runtime-assets/ZipTestData/compat/net45_unicode.zip", {u8"한글.txt"}},
      {"go-archive-zip/utf8-winrar.zip", {u8"世界"}},
      {"libarchive/test_read_format_zip_7075_utf8_paths.zip",
       {"File 1.txt", u8"File 2 - ö.txt", u8"File 3 - ä.txt", u8"File 4 - å.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The paths above use slashes; make_preferred turns them into the host's separator before the
    // conversion.
    const std::string archive = Platform::EnginePath((fs::path(dir) / c.path).make_preferred().string());
    std::vector<std::string> names;
    TZipSearchRec record = {};
    for (int32_t r = FindFirstInZip(archive.c_str(), record); r == kZipEntryFound;
         r = FindNextInZip(record))
      names.push_back(record.Name);
    CloseZipSearch(record);
    // Comparing whole lists also checks order and count; an archive that cannot be opened gives an
    // empty list and fails here.
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
