// The base of every window of the toolkit: an object that owns its HWND and
// receives the window's messages through a virtual HandleMessage.
#pragma once

#include <windows.h>

#include <string>

// Position and size in pixels, relative to the parent's client area.
struct TBounds {
  int left, top, width, height;
};

class TWindow {
 public:
  TWindow() = default;
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Handle() const { return handle_; }

  // The caption is the window text. It is set from the program's texts,
  // Windows-1252 bytes, and kept and drawn in UTF-16, so that it reads the
  // same on every system code page.
  std::wstring Caption() const;
  void SetCaption(const std::string& caption);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // Invalidates the whole window and paints it before returning.
  void Repaint();

 protected:
  // Creates the window (its caption in Windows-1252); a class registered with
  // RegisterOwnClass sends its messages to HandleMessage from WM_NCCREATE on,
  // any other (a system control) is only owned.
  void CreateHandle(const char* className, const std::string& caption, DWORD style,
                    DWORD exStyle, const TBounds& bounds, HWND parent, int id);
  // Registers a window class of this toolkit once per process, a Unicode one,
  // so that window texts are kept in UTF-16 and not in the system's code page.
  static void RegisterOwnClass(const char* className, HICON icon = nullptr,
                               HCURSOR cursor = LoadCursor(nullptr, IDC_ARROW));

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;
};

// A window that draws all of its client area in Paint(): its background is
// never erased first (so nothing flickers), and WM_PAINT goes to Paint. The
// messages a control does not handle itself come here.
class TPaintedWindow : public TWindow {
 protected:
  virtual void Paint() = 0;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Draws what the parent shows under `child` into `dc` (in the child's
// coordinates), so that a transparent control can lay its picture over it.
// The parent answers WM_PRINTCLIENT with its background.
void PaintParentBackground(HWND child, HDC dc);
