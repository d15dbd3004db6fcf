// A flat speed button: a caption without a border until the mouse is over it,
// raised while hovered, sunken while pressed, embossed grey text when
// disabled; the hand cursor; a click when the button is released over it.
#pragma once

#include <functional>
#include <string>

#include "app/toolkit/graphics.h"
#include "app/toolkit/window.h"

class TSpeedButton : public TPaintedWindow {
 public:
  // Created disabled.
  TSpeedButton(TWindow& parent, int id, const TBounds& bounds, const std::string& caption,
               const TFontStyle& font, COLORREF colour);

  std::function<void()> OnClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint() override;
  void DrawCaption(HDC dc, const RECT& area) const;
  bool CursorInside(LPARAM lParam) const;
  void SetLook(bool mouseInside, bool down);

  void OnMouseMove(LPARAM lParam);
  void OnButtonDown();
  void OnButtonUp(LPARAM lParam);

  TFont font_;
  COLORREF colour_;
  bool mouseInside_ = false;  // hovered: raised
  bool pressed_ = false;      // button held since a press on this control
  bool down_ = false;         // held and over the control: sunken
  bool tracking_ = false;     // a WM_MOUSELEAVE has been asked for
};
