// The application object: message loop, termination and the error handler.
#include "app/toolkit/application.h"

#include "app/app_title.h"
#include "app/error_box.h"

namespace {

// The task-bar window only forwards activation to the main form.
LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
    HWND main = Application().MainWindow();
    if (main && IsWindowEnabled(main)) SetFocus(main);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

TApplication& Application() {
  static TApplication application;
  return application;
}

HWND TApplication::Handle() {
  if (handle_) return handle_;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ApplicationWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, "MAINICON");
  windowClass.lpszClassName = "TApplication";
  RegisterClassA(&windowClass);
  // Visible but of no size: it shows only as the task bar's button, titled
  // with the application's title.
  handle_ = CreateWindowExA(0, "TApplication", ApplicationTitle().c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, instance, nullptr);
  return handle_;
}

void TApplication::Run() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (handle_) DestroyWindow(handle_);
  handle_ = nullptr;
}

void TApplication::Terminate() {
  // Posted rather than done at once: the caller is usually a handler of a
  // control that the closing window destroys.
  if (mainWindow_) PostMessageA(mainWindow_, WM_CLOSE, 0, 0);
}

void TApplication::HandleException(const std::exception& error) {
  errorRaised_ = true;
  if (OnException)
    OnException(error);
  else
    ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
  ShowErrorBox(mainWindow_, error.what());
}
