// A panel: a raised bevel two pixels wide around a plain button-face area, the
// parent of the controls laid on it.
#pragma once

#include "app/toolkit/window.h"

class TPanel : public TPaintedWindow {
 public:
  // Empty caption, colour clBtnFace, bevel width 2, raised outer bevel.
  TPanel(TWindow& parent, int id, const TBounds& bounds);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint() override;
  void PaintBackground(HDC dc) const;
};
