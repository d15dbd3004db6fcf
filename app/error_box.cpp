// The application's default error handler: the box that shows a raised error.
#include "app/error_box.h"

#include "app/app_title.h"
#include "app/io_errors.h"

void ShowErrorBox(HWND owner, const std::string& message) {
  MessageBoxA(owner, WithFinalFullStop(message).c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONERROR);
}
