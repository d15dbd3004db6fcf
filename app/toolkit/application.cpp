// The application object: message loop, termination and the error handler.
#include "app/toolkit/application.h"

#include "app/toolkit/error_box.h"

namespace {

// The task-bar window only forwards activation to the main form.
LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
    HWND main = Application().MainWindow();
    if (main && IsWindowEnabled(main)) SetFocus(main);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TApplication& Application() {
  static TApplication application;
  return application;
}

HWND TApplication::Handle() {
  if (handle_) return handle_;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ApplicationWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, L"MAINICON");
  windowClass.lpszClassName = L"TApplication";
  RegisterClassW(&windowClass);
  // Visible but of no size: it shows only as the task bar's button, titled
  // with the application's title (in UTF-16, as the system names the file).
  handle_ = CreateWindowExW(0, L"TApplication", title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, instance, nullptr);
  return handle_;
}

void TApplication::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (handle_) DestroyWindow(handle_);
  handle_ = nullptr;
}

void TApplication::Terminate() {
  // Posted rather than done at once: the caller is usually a handler of a
  // control that the closing window destroys.
  if (mainWindow_) PostMessageW(mainWindow_, WM_CLOSE, 0, 0);
}

void TApplication::HandleException(const std::exception& error) {
  errorRaised_ = true;
  if (OnException)
    OnException(error);
  else
    ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
  ShowErrorBox(mainWindow_, title_, error);
}
