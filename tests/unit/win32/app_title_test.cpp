// The application title: the executable's file name without folder, cut at
// its first full stop, in lower case after its first character.
#include "app/app_title.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, FollowsTheFileNameRule) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\x\\ORVALIS.EXE", "Orvalis"},
      {"C:\\Program files\\Orvalis.exe", "Orvalis"},
      {"c:\\a.b\\setup.v2.exe", "setup"},   // the folder's full stop does not count
      {"C:\\x\\SETUP", "Setup"},            // no extension at all
      {"C:\\x\\oRVALIS.exe", "orvalis"},    // the first character keeps its case
      {"C:\\x\\\xC9T\xC9.exe", "\xC9t\xE9"},  // accented capitals of the code page
      {"Orvalis.exe", "Orvalis"},           // no folder
      {"C:\\x\\.exe", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationTitleOf(c.path), c.title) << c.path;
}

TEST(ApplicationTitle, OfThisProgramIsItsFileName) {
  // The test executable is app_title_test.exe; its first letter keeps its case.
  EXPECT_EQ(ApplicationTitle(), "app_title_test");
}

}  // namespace
