// A transparent label drawn over its parent's background.
#include "app/toolkit/label.h"

// Draws the caption as transparent text over a copy of the parent's background, and lets mouse
// hits fall through to the window beneath.
TLabel::TLabel(TWindow& parent, int id, const TBounds& bounds, const std::string& caption,
               const TFontStyle& font, COLORREF colour)
    : font_(font), colour_(colour) {
  RegisterOwnClass("TLabel");
  CreateHandle("TLabel", caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, bounds,
               parent.Handle(), id);
}

void TLabel::Paint() {
  TBufferedPaint paint(Handle());
  HDC dc = paint.Dc();
  PaintParentBackground(Handle(), dc);
  // Declared after the buffer and so destroyed before it: the old font is back in the DC before
  // that DC is deleted.
  TSelect font(dc, font_.Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour_);
  RECT area = paint.Client();
  const std::wstring caption = Caption();
  // Without DT_SINGLELINE, line breaks in the caption start new lines.
  DrawTextW(dc, caption.c_str(), int(caption.size()), &area, DT_CENTER | DT_EXPANDTABS);
}

LRESULT TLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // a label takes no mouse input of its own
    default:
      return TPaintedWindow::HandleMessage(message, wParam, lParam);
  }
}
