// Drawing helpers of the toolkit: fonts and buffered painting.
#include "app/toolkit/graphics.h"

// Ties GDI resources to the lifetime of C++ objects. A TBufferedPaint opens the paint cycle and
// lends out a memory DC; its destructor copies the result to the screen, so all drawing must be
// done before its scope ends.
TFont::TFont(const TFontStyle& style)
    : font_(CreateFontA(-style.height, 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, style.face)) {}

TFont::~TFont() {
  if (font_) DeleteObject(font_);
}

TBufferedPaint::TBufferedPaint(HWND window) : window_(window) {
  screen_ = BeginPaint(window_, &paint_);
  GetClientRect(window_, &client_);
  memory_ = CreateCompatibleDC(screen_);
  // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
  // compatible with it would be monochrome too.
  bitmap_ = CreateCompatibleBitmap(screen_, client_.right, client_.bottom);
  previousBitmap_ = SelectObject(memory_, bitmap_);
}

TBufferedPaint::~TBufferedPaint() {
  BitBlt(screen_, 0, 0, client_.right, client_.bottom, memory_, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected into a DC, so the original one goes back first.
  SelectObject(memory_, previousBitmap_);
  DeleteObject(bitmap_);
  DeleteDC(memory_);
  EndPaint(window_, &paint_);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
  // ExtTextOut with an opaque rectangle fills without making a brush.
  COLORREF previous = SetBkColor(dc, colour);
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  SetBkColor(dc, previous);
}
