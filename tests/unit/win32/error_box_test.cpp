// The error box: one modal message box with the error icon and a lone OK
// button, titled as its caller says (the application's default handler: with
// the application's title), its text under the full-stop rule. A hook of this thread reads the box as it is activated, then closes it.
#include "app/toolkit/error_box.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/toolkit/application.h"

namespace {

// What the box showed.
struct TShownBox {
  int count = 0;
  std::wstring title;
  std::vector<std::wstring> texts;  // of its text controls
  std::vector<HICON> icons;        // of its icon controls
  std::vector<int> buttons;        // control ids
};

TShownBox g_shown;

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

BOOL CALLBACK ReadControl(HWND control, LPARAM) {
  char name[32] = {};
  GetClassNameA(control, name, sizeof name);
  const std::string kind = name;
  if (kind == "Button") {
    g_shown.buttons.push_back(GetDlgCtrlID(control));
  } else if (kind == "Static") {
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
      if (style & WS_VISIBLE)  // the box is not shown yet, its icon control is
        g_shown.icons.push_back(reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0)));
    } else if (!TextOf(control).empty()) {
      g_shown.texts.push_back(TextOf(control));
    }
  }
  return TRUE;
}

LRESULT CALLBACK WatchForTheBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    char name[32] = {};
    GetClassNameA(box, name, sizeof name);
    if (std::string(name) == "#32770") {
      if (++g_shown.count == 1) {
        g_shown.title = TextOf(box);
        EnumChildWindows(box, ReadControl, 0);
      }
      PostMessageA(box, WM_COMMAND, IDOK, 0);  // OK, as the user would
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class ErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shown = TShownBox();
    hook_ = SetWindowsHookExA(WH_CBT, WatchForTheBox, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override { UnhookWindowsHookEx(hook_); }
  HHOOK hook_ = nullptr;
};

TEST_F(ErrorBoxTest, ShowsTheMessageWithTheErrorIconAndAnOkButton) {
  ShowErrorBox(nullptr, L"Orvalis", std::wstring(L"Disque plein"));
  ASSERT_EQ(g_shown.count, 1);
  EXPECT_TRUE(g_shown.title == L"Orvalis");
  EXPECT_TRUE(g_shown.texts == std::vector<std::wstring>{L"Disque plein."});
  EXPECT_EQ(g_shown.buttons, std::vector<int>{IDOK});
  // The system's error icon, which no other kind of box shows.
  ASSERT_EQ(g_shown.icons.size(), 1u);
  EXPECT_EQ(g_shown.icons[0], LoadIcon(nullptr, IDI_ERROR));
  for (LPCTSTR other : {IDI_WARNING, IDI_INFORMATION, IDI_QUESTION}) {
    EXPECT_NE(g_shown.icons[0], LoadIcon(nullptr, other));
  }
}

// The application's default handler titles the box with the application's
// title and shows a plain error's message read as Windows-1252.
TEST_F(ErrorBoxTest, TheApplicationsHandlerTitlesTheBoxWithTheApplicationsTitle) {
  Application().SetTitle(L"Pack d'\u00e9t\u00e9");
  Application().ShowException(std::runtime_error("Fichier \xE9" "crit en partie"));
  ASSERT_EQ(g_shown.count, 1);
  EXPECT_TRUE(g_shown.title == L"Pack d'\u00e9t\u00e9");
  EXPECT_TRUE(g_shown.texts == std::vector<std::wstring>{L"Fichier \u00e9crit en partie."});
}

}  // namespace
