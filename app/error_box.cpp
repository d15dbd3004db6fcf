// The application's default error handler: the box that shows a raised error.
#include "app/error_box.h"

#include "app/app_title.h"
#include "app/install_error.h"
#include "app/io_errors.h"
#include "app/wide_text.h"

void ShowErrorBox(HWND owner, const std::wstring& message) {
  MessageBoxW(owner, WithFinalFullStop(message).c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONERROR);
}

void ShowErrorBox(HWND owner, const std::exception& error) {
  if (const auto* install = dynamic_cast<const TInstallError*>(&error))
    ShowErrorBox(owner, install->Text());
  else
    ShowErrorBox(owner, FromWindows1252(error.what()));
}
