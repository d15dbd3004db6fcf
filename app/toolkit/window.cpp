// The base of every window of the toolkit: HWND ownership and message dispatch.
#include "app/toolkit/window.h"

#include <exception>

#include "app/toolkit/application.h"
#include "errors/wide_text.h"

// Ties a C++ object to its HWND. CreateHandle passes the object's address to the system;
// WindowProc stores it in the window at WM_NCCREATE, then finds the object again for later
// messages and calls its virtual HandleMessage. WM_NCDESTROY cuts the link on both sides, so the
// destructor finds a null handle if the window went first. Windows of system classes bypass
// WindowProc and get their handle from CreateHandle alone.
TWindow::~TWindow() {
  // The derived parts are already gone, so messages sent during this call reach
  // TWindow::HandleMessage and no override.
  if (handle_) DestroyWindow(handle_);
}

std::wstring TWindow::Caption() const {
  int length = GetWindowTextLengthW(handle_);
  std::wstring text(size_t(length) + 1, L'\0');
  // The buffer has one extra place for the terminating null; the resize drops it and keeps only
  // the characters copied.
  text.resize(size_t(GetWindowTextW(handle_, &text[0], length + 1)));
  return text;
}

void TWindow::SetCaption(const std::string& caption) {
  SetWindowTextW(handle_, FromWindows1252(caption).c_str());
  InvalidateRect(handle_, nullptr, TRUE);
}

bool TWindow::Enabled() const { return IsWindowEnabled(handle_) != FALSE; }

void TWindow::SetEnabled(bool enabled) { EnableWindow(handle_, enabled ? TRUE : FALSE); }

void TWindow::Repaint() {
  InvalidateRect(handle_, nullptr, TRUE);
  // Sends WM_PAINT at once instead of leaving it until the message queue is empty.
  UpdateWindow(handle_);
}

void TWindow::CreateHandle(const char* className, const std::string& caption, DWORD style,
                           DWORD exStyle, const TBounds& bounds, HWND parent, int id) {
  // For a child window the menu argument carries the control id; for a form, 0 means no menu.
  HWND window = CreateWindowExW(exStyle, FromWindows1252(className).c_str(),
                                FromWindows1252(caption).c_str(), style, bounds.left, bounds.top,
                                bounds.width, bounds.height, parent,
                                reinterpret_cast<HMENU>(intptr_t(id)), GetModuleHandleW(nullptr),
                                this);
  // Own classes already know their handle from WM_NCCREATE.
  if (!handle_) handle_ = window;
}

void TWindow::RegisterOwnClass(const char* className, HICON icon, HCURSOR cursor) {
  const std::wstring name = FromWindows1252(className);
  WNDCLASSW existing;
  // A class is registered once, so the icon and cursor of the first call hold for every later
  // window of that class.
  if (GetClassInfoW(GetModuleHandleW(nullptr), name.c_str(), &existing)) return;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = icon;
  windowClass.hCursor = cursor;
  windowClass.hbrBackground = nullptr;  // every window paints its own background
  windowClass.lpszClassName = name.c_str();
  RegisterClassW(&windowClass);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultHandling(message, wParam, lParam);
}

LRESULT TPaintedWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Claims the background as erased without drawing, since erasing before Paint would flicker;
      // Paint must therefore cover the whole client area.
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}

LRESULT TWindow::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWindow* self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Set this early because handlers already run, for WM_CREATE among others, before
    // CreateWindowExW returns.
    self->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // A top-level window receives WM_GETMINMAXINFO before WM_NCCREATE, when no object is linked yet.
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // An error raised by a handler ends that handler; it never unwinds through
  // the system's code that called this window procedure.
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (const std::exception& error) {
    Application().HandleException(error);
    return 0;
  }
}

void PaintParentBackground(HWND child, HDC dc) {
  HWND parent = GetParent(child);
  POINT origin = {0, 0};
  MapWindowPoints(child, parent, &origin, 1);
  POINT previous;
  // For a child at (30, 50) in its parent, the origin moves by (-30, -50). The parent, drawing in
  // its own coordinates, then puts its pixel (30, 50) at the child's (0, 0).
  OffsetViewportOrgEx(dc, -origin.x, -origin.y, &previous);
  // Sent, not posted, because the parent must finish drawing before the child draws over it.
  SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}
