// The application title: the executable's file name without folder, cut at
// its first full stop, in lower case after its first character.
#include "app/app_title.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, FollowsTheFileNameRule) {
  struct Case {
    const wchar_t* path;
    const wchar_t* title;
  } cases[] = {
      {L"C:\\x\\ORVALIS.EXE", L"Orvalis"},
      {L"C:\\Program files\\Orvalis.exe", L"Orvalis"},
      {L"c:\\a.b\\setup.v2.exe", L"setup"},   // the folder's full stop does not count
      {L"C:\\x\\SETUP", L"Setup"},            // no extension at all
      {L"C:\\x\\oRVALIS.exe", L"orvalis"},    // the first character keeps its case
      {L"C:\\x\\\u00C9T\u00C9.exe", L"\u00C9t\u00E9"},  // accented capitals
      // Letters of no single code page, lowered whatever the system's one is.
      {L"C:\\x\\\u0423\u0421\u0422\u0410\u041D\u041E\u0412\u041A\u0410.exe",
       L"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u043A\u0430"},
      {L"C:\\x\\\u00C9\u0394\u0399.exe", L"\u00C9\u03B4\u03B9"},
      {L"Orvalis.exe", L"Orvalis"},           // no folder
      {L"C:\\x\\.exe", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationTitleOf(c.path), c.title);
}

TEST(ApplicationTitle, OfThisProgramIsItsFileName) {
  // The test executable is app_title_test.exe; its first letter keeps its case.
  EXPECT_EQ(ApplicationTitle(), L"app_title_test");
}

}  // namespace
