// The application's default error handler: the box that shows a raised error.
#include "app/toolkit/error_box.h"

#include "app/toolkit/full_stop.h"
#include "errors/install_error.h"
#include "errors/wide_text.h"

void ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& message) {
  MessageBoxW(owner, WithFinalFullStop(message).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

void ShowErrorBox(HWND owner, const std::wstring& title, const std::exception& error) {
  if (const auto* install = dynamic_cast<const TInstallError*>(&error))
    ShowErrorBox(owner, title, install->Text());
  else
    ShowErrorBox(owner, title, FromWindows1252(error.what()));
}
