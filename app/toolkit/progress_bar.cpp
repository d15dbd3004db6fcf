// The system's progress bar (msctls_progress32), range 0 to 100.
#include "app/toolkit/progress_bar.h"

#include <commctrl.h>

// Wraps the common control, whose class must be registered before the window is made; its messages
// go to the system's own procedure, not to HandleMessage.
TProgressBar::TProgressBar(TWindow& parent, int id, const TBounds& bounds) {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  CreateHandle(PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, bounds,
               parent.Handle(), id);
  SendMessageW(Handle(), PBM_SETRANGE32, 0, 100);
  SendMessageW(Handle(), PBM_SETPOS, 0, 0);
}

// The control moves a position outside its range to the nearest limit.
void TProgressBar::SetPosition(int position) {
  SendMessageW(Handle(), PBM_SETPOS, WPARAM(position), 0);
}
