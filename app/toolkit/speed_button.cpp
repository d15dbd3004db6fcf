// A flat speed button.
#include "app/toolkit/speed_button.h"

#include <windowsx.h>

// Turns mouse messages into a look and a click. A press sets pressed_ and captures the mouse;
// moves then switch the look as the cursor leaves and returns, and a release inside raises
// OnClick. mouseInside_ and down_ are what Paint shows, and they change only through SetLook.
// Losing the capture, or being enabled or disabled, cancels the press.
TSpeedButton::TSpeedButton(TWindow& parent, int id, const TBounds& bounds,
                           const std::string& caption, const TFontStyle& font, COLORREF colour)
    : font_(font), colour_(colour) {
  RegisterOwnClass("TSpeedButton", nullptr, LoadCursor(nullptr, IDC_HAND));
  CreateHandle("TSpeedButton", caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_DISABLED, 0,
               bounds, parent.Handle(), id);
}

void TSpeedButton::DrawCaption(HDC dc, const RECT& area) const {
  const std::wstring caption = Caption();
  if (caption.empty()) return;
  TSelect font(dc, font_.Handle());
  SetBkMode(dc, TRANSPARENT);
  // The text block is centred in the area inside the one-pixel edge,
  // rounding up, and moves one pixel right and down while the button is down.
  RECT text = {0, 0, area.right - area.left, 0};
  // Only measures: DT_CALCRECT sizes the rectangle and draws nothing, which is why the font is
  // selected first.
  DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_CALCRECT);
  const int width = text.right - text.left, height = text.bottom - text.top;
  const int shift = down_ ? 1 : 0;
  // With an area from 1 to 59 and a caption 41 wide, the left edge is 1 + (58 - 41 + 1) / 2 = 10,
  // or 11 while down.
  OffsetRect(&text, area.left + (area.right - area.left - width + 1) / 2 + shift,
             area.top + (area.bottom - area.top - height + 1) / 2 + shift);
  if (!Enabled()) {
    // Embossed: a highlight copy one pixel down and right under a shadow copy.
    OffsetRect(&text, 1, 1);
    SetTextColor(dc, clBtnHighlight());
    DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_CENTER);
    OffsetRect(&text, -1, -1);
    SetTextColor(dc, clBtnShadow());
  } else {
    SetTextColor(dc, colour_);
  }
  DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_CENTER);
}

void TSpeedButton::Paint() {
  TBufferedPaint paint(Handle());
  HDC dc = paint.Dc();
  RECT area = paint.Client();
  PaintParentBackground(Handle(), dc);  // flat buttons are transparent
  if (down_)
    DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
  else if (mouseInside_ && Enabled())
    DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
  // Shrinks the area even when no edge was drawn, so that the caption stays put when hovering
  // starts.
  InflateRect(&area, -1, -1);
  DrawCaption(dc, area);
}

bool TSpeedButton::CursorInside(LPARAM lParam) const {
  RECT client;
  GetClientRect(Handle(), &client);
  // The signed macros matter under capture: a cursor left of the button gives a negative x, which
  // LOWORD would turn into a large positive one.
  POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return PtInRect(&client, point) != FALSE;
}

void TSpeedButton::SetLook(bool mouseInside, bool down) {
  // Mouse moves arrive constantly; without this test each would cause a repaint.
  if (mouseInside == mouseInside_ && down == down_) return;
  mouseInside_ = mouseInside;
  down_ = down;
  InvalidateRect(Handle(), nullptr, FALSE);
}

void TSpeedButton::OnMouseMove(LPARAM lParam) {
  if (!tracking_) {
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, Handle(), 0};
    // A tracking request ends with its WM_MOUSELEAVE, which clears the flag so that the next move
    // asks again. A failed request is retried the same way.
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
  const bool inside = CursorInside(lParam);
  // While held, the button follows the cursor: sunken over it, up outside.
  SetLook(inside, pressed_ && inside);
}

void TSpeedButton::OnButtonDown() {
  // With the capture, the release arrives here even when the cursor has left the button.
  SetCapture(Handle());
  pressed_ = true;
  SetLook(true, true);
}

void TSpeedButton::OnButtonUp(LPARAM lParam) {
  if (!pressed_) return;
  const bool inside = CursorInside(lParam);
  // Must precede ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the flag still set,
  // that would count as a cancelled press.
  pressed_ = false;
  ReleaseCapture();
  SetLook(inside, false);
  // Shows the released look before the click handler runs, however long that takes.
  UpdateWindow(Handle());
  if (inside && OnClick) OnClick();
}

LRESULT TSpeedButton::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      OnMouseMove(lParam);
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!pressed_) SetLook(false, false);
      return 0;
    case WM_LBUTTONDOWN:
      OnButtonDown();
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(lParam);
      return 0;
    case WM_CAPTURECHANGED:
      if (pressed_ && reinterpret_cast<HWND>(lParam) != Handle()) {
        pressed_ = false;
        SetLook(false, false);
      }
      return 0;
    case WM_ENABLE:
      pressed_ = false;
      SetLook(false, false);
      // The caption's drawing depends on the enabled state, but SetLook repaints only when its own
      // flags change.
      InvalidateRect(Handle(), nullptr, FALSE);
      return 0;
    default:
      return TPaintedWindow::HandleMessage(message, wParam, lParam);
  }
}
