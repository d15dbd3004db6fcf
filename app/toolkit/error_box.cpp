// The application's default error handler: the box that shows a raised error.
#include "app/toolkit/error_box.h"

#include "app/toolkit/application.h"
#include "app/toolkit/full_stop.h"

void ShowErrorBox(HWND owner, const std::string& message) {
  MessageBoxA(owner, WithFinalFullStop(message).c_str(), Application().Title().c_str(),
              MB_OK | MB_ICONERROR);
}
