// The edge of the window's texts: Windows-1252 texts and UTF-8 names become
// the UTF-16 that the wide-character functions show, on any code page.
#include "errors/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "errors/install_error.h"

namespace {

TEST(WideText, Windows1252TextsReadTheSameWhateverTheSystemCodePage) {
  struct Case {
    const char* text;
    const wchar_t* shown;
  } cases[] = {
      {"Installation termin\xE9" "e.", L"Installation termin\u00E9" L"e."},
      {"Ecrire \xE0 l'auteur", L"Ecrire \u00E0 l'auteur"},
      {"Acc\xE8s au fichier refus\xE9", L"Acc\u00E8s au fichier refus\u00E9"},
      {"Interface non support\xE9" "e", L"Interface non support\u00E9" L"e"},
      {"\x80 \x9C \xC9", L"\u20AC \u0153 \u00C9"},  // where 1252 differs from Latin-1
      {"Orvalis", L"Orvalis"},
      {"", L""},
  };
  for (const Case& c : cases) EXPECT_TRUE(FromWindows1252(c.text) == c.shown) << c.text;
  // The system's own code page plays no part: on a Latin system this equals
  // its ANSI reading, on any other it does not need to.
  EXPECT_EQ(FromWindows1252("\xE9").size(), 1u);
}

TEST(WideText, Utf8NamesAndPathsConvertBothWays) {
  const std::string name = "Th\xC3\xA8mes\\\xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80";
  const std::wstring wide = L"Th\u00E8mes\\\u041E\u0442\u0432\u0435\u0442 \U0001F600";
  EXPECT_TRUE(FromUtf8(name) == wide);
  EXPECT_EQ(ToUtf8(wide), name);
  // A broken byte shows as U+FFFD and the rest still reads.
  EXPECT_TRUE(FromUtf8("a\x82" "b\xC3") == L"a\uFFFD" L"b\uFFFD");
}

TEST(WideText, AnInstallErrorCarriesItsTextInUtf16) {
  TInstallError system("Acc\xE8s au fichier refus\xE9");
  EXPECT_TRUE(system.Text() == L"Acc\u00E8s au fichier refus\u00E9");
  // An extraction error names an entry of any alphabet.
  TInstallError named(FromWindows1252("Erreur d'extraction 1 : ") + FromUtf8("\xED\x95\x9C.txt"));
  EXPECT_TRUE(named.Text() == L"Erreur d'extraction 1 : \uD55C.txt");
}

}  // namespace
