// Drawing helpers of the toolkit: colours, fonts and buffered painting.
#pragma once

#include <windows.h>

// The colours the window description names.
constexpr COLORREF clNavy = RGB(0, 0, 128);
constexpr COLORREF clRed = RGB(255, 0, 0);
inline COLORREF clBtnFace() { return GetSysColor(COLOR_BTNFACE); }
inline COLORREF clBtnHighlight() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
inline COLORREF clBtnShadow() { return GetSysColor(COLOR_BTNSHADOW); }

// What a control's font is made of. The height is the character height in
// pixels (a negative lfHeight), not the cell height.
struct TFontStyle {
  const char* face;
  int height;
  bool bold;
};

// Owns a GDI font made from a TFontStyle.
class TFont {
 public:
  explicit TFont(const TFontStyle& style);
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  HFONT Handle() const { return font_; }

 private:
  HFONT font_;
};

// Selects a GDI object into a DC for the lifetime of the owner.
class TSelect {
 public:
  TSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~TSelect() { SelectObject(dc_, previous_); }
  TSelect(const TSelect&) = delete;
  TSelect& operator=(const TSelect&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A WM_PAINT that draws the whole client area into a memory bitmap and copies
// it to the screen in one go, so that a control never shows half-drawn.
class TBufferedPaint {
 public:
  explicit TBufferedPaint(HWND window);
  ~TBufferedPaint();
  TBufferedPaint(const TBufferedPaint&) = delete;
  TBufferedPaint& operator=(const TBufferedPaint&) = delete;

  HDC Dc() const { return memory_; }
  const RECT& Client() const { return client_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  HDC screen_;
  RECT client_;
  HDC memory_;
  HBITMAP bitmap_;
  HGDIOBJ previousBitmap_;
};

void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
