// The system's progress bar (msctls_progress32), range 0 to 100.
#pragma once

#include "app/toolkit/window.h"

class TProgressBar : public TWindow {
 public:
  // Range 0 to 100, position 0.
  TProgressBar(TWindow& parent, int id, const TBounds& bounds);

  void SetPosition(int position);
};
