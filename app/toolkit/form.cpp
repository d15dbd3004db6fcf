// A form: the borderless top-level window that holds the controls.
#include "app/toolkit/form.h"

#include <algorithm>

#include "app/toolkit/application.h"

// Builds a hidden popup in the middle of the screen and turns its messages into paint events,
// timer events and the end of the message loop. The constructor registers the new window as the
// main window, and WM_DESTROY checks that registration before it posts the quit message. Attached
// timers are plain pointers searched by id, so each must be detached before it dies.
TForm::TForm(const char* className, int clientWidth, int clientHeight, const TFontStyle& font)
    : font_(font) {
  RegisterOwnClass(className, LoadIconA(GetModuleHandleA(nullptr), "MAINICON"));
  // Without border or caption the window is exactly its client area.
  TBounds bounds = {(GetSystemMetrics(SM_CXSCREEN) - clientWidth) / 2,
                    (GetSystemMetrics(SM_CYSCREEN) - clientHeight) / 2, clientWidth,
                    clientHeight};
  CreateHandle(className, "", WS_POPUP | WS_CLIPCHILDREN, 0, bounds, Application().Handle(), 0);
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
  Application().SetMainWindow(Handle());
}

TForm::~TForm() {
  // Another form may have become the main window since, so the entry is cleared only while it is
  // still this one.
  if (Application().MainWindow() == Handle()) Application().SetMainWindow(nullptr);
}

void TForm::Show() { ShowWindow(Handle(), SW_SHOWNORMAL); }

void TForm::AttachTimer(UINT_PTR id, std::function<void()> fire) {
  timers_.emplace_back(id, std::move(fire));
}

void TForm::DetachTimer(UINT_PTR id) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [id](const auto& timer) { return timer.first == id; }),
                timers_.end());
}

void TForm::Paint() {
  // Owns the paint cycle, so that it ends even when the handler raises.
  struct PaintCycle {
    HWND window;
    PAINTSTRUCT paint;
    explicit PaintCycle(HWND w) : window(w) { BeginPaint(window, &paint); }
    ~PaintCycle() { EndPaint(window, &paint); }
  } cycle(Handle());
  // The cycle runs even without a handler: BeginPaint validates the update region, and otherwise
  // WM_PAINT would keep coming.
  if (OnPaint) OnPaint();
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      if (!brushClear_) {
        RECT client;
        GetClientRect(Handle(), &client);
        FillSolid(reinterpret_cast<HDC>(wParam), client, clBtnFace());
      }
      return 1;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_TIMER:
      for (const auto& [id, fire] : timers_) {
        if (id == wParam) {
          fire();
          break;
        }
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(Handle());
      return 0;
    case WM_DESTROY:
      if (Application().MainWindow() == Handle()) PostQuitMessage(0);
      return 0;
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}
