// UTF-8 of the platform seam: strict decoding, UTF-16 lengths and conversions,
// and (Win32) paths that reach the wide-character file functions intact.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct DecodeCase {
  const char* bytes;
  char32_t character;  // what the first character decodes to
  size_t taken;        // 0: not well-formed
};

TEST(Utf8, DecodesWellFormedCharactersAndRefusesEveryMalformedForm) {
  const DecodeCase cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'\u00E9', 2},             // é
      {"\xE2\x82\xAC", U'\u20AC', 3},         // €
      {"\xED\x9F\xBF", U'\uD7FF', 3},         // just below the surrogates
      {"\xEF\xBF\xBD", U'\uFFFD', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},  // beyond U+FFFF
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},  // the last character
      {"\x80", 0, 0},                          // a stray continuation byte
      {"\xC3", 0, 0},                          // cut short
      {"\xC3(", 0, 0},                         // continuation missing
      {"\xE2\x82", 0, 0},
      {"\xC0\xAE", 0, 0},                      // overlong "."
      {"\xC1\xBF", 0, 0},
      {"\xE0\x80\xAF", 0, 0},                  // overlong "/"
      {"\xF0\x80\x80\xAE", 0, 0},
      {"\xED\xA0\x80", 0, 0},                  // a surrogate
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},              // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    char32_t character = 0;
    const size_t length = std::char_traits<char>::length(c.bytes);
    EXPECT_EQ(Platform::DecodeUtf8(c.bytes, length, character), c.taken);
    if (c.taken != 0) {
      EXPECT_EQ(uint32_t(character), uint32_t(c.character));
      std::string encoded;
      Platform::AppendUtf8(encoded, character);
      EXPECT_EQ(encoded, std::string(c.bytes, c.taken));
    }
    EXPECT_EQ(Platform::IsValidUtf8(c.bytes, length), c.taken == length);
  }
}

TEST(Utf8, LengthsCountUtf16UnitsAsWindowsCountsCharacters) {
  EXPECT_EQ(Platform::Utf16Length(""), 0u);
  EXPECT_EQ(Platform::Utf16Length("C:\\Orvalis\\a.txt"), 16u);
  EXPECT_EQ(Platform::Utf16Length("Cr\xC3\xA9" "dits"), 7u);            // é: one unit
  EXPECT_EQ(Platform::Utf16Length("\xE2\x82\xAC"), 1u);                  // €: one unit
  EXPECT_EQ(Platform::Utf16Length("\xF0\x9F\x98\x80"), 2u);              // a pair
  EXPECT_EQ(Platform::Utf16Length("a\x80\xC3(b"), 5u);  // each broken byte: one unit
}

TEST(Utf8, ConvertsToUtf16AndBack) {
  const std::string text = "Th\xC3\xA8mes\\\xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80";
  std::u16string wide;
  ASSERT_TRUE(Platform::Utf8ToUtf16(text, wide));
  EXPECT_EQ(wide, u"Th\u00E8mes\\\u041E\u0442\u0432\u0435\u0442 \U0001F600");
  EXPECT_EQ(Platform::Utf16ToUtf8(wide), text);

  EXPECT_FALSE(Platform::Utf8ToUtf16("ok\xC0\xAE", wide));
  EXPECT_TRUE(wide.empty());
  // An unpaired surrogate (possible in a Windows name) has no UTF-8 form.
  EXPECT_EQ(Platform::Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
            "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Platform::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

// Names that no single ANSI code page holds: Latin accents, Cyrillic, Hangul.
TEST(Utf8, FileOperationsTakeUtf8NamesWhateverTheSystemCodePage) {
  TempFolder folder;
  const std::string name = "Cr\xC3\xA9" "dits \xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82 "
                           "\xED\x95\x9C\xEA\xB8\x80";
  const std::string dir = folder.Engine(name);
  const std::string file = folder.Engine(name + "\\" + name + ".txt");
  ASSERT_EQ(Platform::CreateFolder(dir.c_str()), 0u);
  Platform::File out;
  ASSERT_EQ(out.CreateWrite(file.c_str()), 0u);
  uint32_t moved = 0;
  ASSERT_EQ(out.Write("abc", 3, moved), 0u);
  ASSERT_EQ(out.Close(), 0u);

  // The system sees exactly that name (through its own wide functions).
  namespace fs = std::filesystem;
#ifdef _WIN32
  const fs::path host = fs::u8path(file);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(fs::u8path(dir + "\\*.txt").wstring().c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName),
            L"Cr\u00E9" L"dits \u041E\u0442\u0432\u0435\u0442 \uD55C\uAE00.txt");
#else
  const fs::path host = fs::u8path(Platform::NativePath(file.c_str()));
#endif
  EXPECT_EQ(fs::file_size(host), 3u);

  uint32_t attributes = 0;
  EXPECT_EQ(Platform::GetAttributes(dir.c_str(), attributes), 0u);
  EXPECT_NE(attributes & Platform::AttributeDirectory, 0u);
  EXPECT_EQ(Platform::SetAttributes(file.c_str(), 1), 0u);  // read-only
  EXPECT_EQ(Platform::GetAttributes(file.c_str(), attributes), 0u);
  EXPECT_NE(attributes & 1, 0u);
  EXPECT_EQ(Platform::SetAttributes(file.c_str(), 0x20), 0u);
  Platform::File in;
  EXPECT_EQ(in.OpenRead(file.c_str()), 0u);
  in.Close();
  EXPECT_EQ(Platform::SetCurrentFolder(dir.c_str()), 0u);
  EXPECT_EQ(Platform::SetCurrentFolder(folder.Engine().c_str()), 0u);
  EXPECT_EQ(Platform::RemoveFile(file.c_str()), 0u);
  EXPECT_FALSE(fs::exists(host));
}

#ifdef _WIN32
// The wide functions need UTF-16: a path that is not UTF-8 is refused, never
// read in some code page.
TEST(Utf8, Win32RefusesPathsThatAreNotUtf8) {
  TempFolder folder;
  const std::string path = folder.Engine("Cr\x82" "dits.txt");  // a DOS byte, not UTF-8
  Platform::File file;
  EXPECT_EQ(file.CreateWrite(path.c_str()), Platform::ErrorInvalidName);
  EXPECT_EQ(file.OpenRead(path.c_str()), Platform::ErrorInvalidName);
  EXPECT_EQ(Platform::CreateFolder(path.c_str()), Platform::ErrorInvalidName);
  EXPECT_EQ(Platform::SetCurrentFolder(path.c_str()), Platform::ErrorInvalidName);
  EXPECT_EQ(Platform::RemoveFile(path.c_str()), Platform::ErrorInvalidName);
  uint32_t attributes = 0;
  EXPECT_EQ(Platform::GetAttributes(path.c_str(), attributes), Platform::ErrorInvalidName);
  EXPECT_EQ(Platform::SetAttributes(path.c_str(), 0), Platform::ErrorInvalidName);
  EXPECT_EQ(folder.CountEntries(), 0);
}
#endif

}  // namespace
