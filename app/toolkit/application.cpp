// The application object: message loop, termination and the error handler.
#include "app/toolkit/application.h"

#include "app/error_box.h"

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::Run() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void TApplication::Terminate() {
  // Posted rather than done at once: the caller is usually a handler of a
  // control that the closing window destroys.
  if (mainWindow_) PostMessageA(mainWindow_, WM_CLOSE, 0, 0);
}

void TApplication::HandleException(const std::exception& error) {
  if (OnException)
    OnException(error);
  else
    ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
  ShowErrorBox(mainWindow_, error.what());
}
