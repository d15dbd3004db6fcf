// The application's default error handler: the box that shows a raised error.
#include "app/toolkit/error_box.h"

#include <cstdint>

#include "app/toolkit/application.h"

std::string WithFinalFullStop(const std::string& message) {
  if (!message.empty() && uint8_t(message.back()) > uint8_t('.')) return message + ".";
  return message;
}

void ShowErrorBox(HWND owner, const std::string& message) {
  MessageBoxA(owner, WithFinalFullStop(message).c_str(), Application().Title().c_str(),
              MB_OK | MB_ICONERROR);
}
