// A transparent label: a fixed-size line of text, centred horizontally at the
// top of its area, drawn over whatever its parent shows beneath it.
#pragma once

#include <string>

#include "app/toolkit/graphics.h"
#include "app/toolkit/window.h"

class TLabel : public TPaintedWindow {
 public:
  TLabel(TWindow& parent, int id, const TBounds& bounds, const std::string& caption,
         const TFontStyle& font, COLORREF colour);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint() override;

  TFont font_;
  COLORREF colour_;
};
