// A panel: a raised bevel around a plain button-face area.
#include "app/toolkit/panel.h"

#include "app/toolkit/graphics.h"

namespace {

constexpr int kBevelWidth = 2;

// A raised bevel: each ring lights its top row and left column and shades
// its right column and bottom row, the shade taking the two corners where
// they meet.
void DrawRaisedBevel(HDC dc, const RECT& client, int width) {
  for (int i = 0; i < width; ++i) {
    const int left = client.left + i, top = client.top + i;
    const int right = client.right - i, bottom = client.bottom - i;  // exclusive
    FillSolid(dc, RECT{left, top, right - 1, top + 1}, clBtnHighlight());
    FillSolid(dc, RECT{left, top, left + 1, bottom - 1}, clBtnHighlight());
    FillSolid(dc, RECT{right - 1, top, right, bottom}, clBtnShadow());
    FillSolid(dc, RECT{left, bottom - 1, right, bottom}, clBtnShadow());
  }
}

}  // namespace

TPanel::TPanel(TWindow& parent, int id, const TBounds& bounds) {
  RegisterOwnClass("TPanel");
  CreateHandle("TPanel", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
               bounds, parent.Handle(), id);
}

void TPanel::PaintBackground(HDC dc) const {
  RECT client;
  GetClientRect(Handle(), &client);
  DrawRaisedBevel(dc, client, kBevelWidth);
  InflateRect(&client, -kBevelWidth, -kBevelWidth);
  FillSolid(dc, client, clBtnFace());
}

void TPanel::Paint() {
  TBufferedPaint paint(Handle());
  PaintBackground(paint.Dc());
}

LRESULT TPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PRINTCLIENT:  // the background that transparent children draw first
      PaintBackground(reinterpret_cast<HDC>(wParam));
      return 0;
    default:
      return TPaintedWindow::HandleMessage(message, wParam, lParam);
  }
}
