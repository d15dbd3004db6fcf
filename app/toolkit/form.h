// A form: the borderless top-level window that holds the controls, with its
// paint event and the timers that fire through it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "app/toolkit/graphics.h"
#include "app/toolkit/window.h"

class TForm : public TWindow {
 public:
  // Creates the hidden window of class `className`: no border, no caption,
  // an empty window text, the given client size, centred on the screen, the
  // program's "MAINICON" as its icon. It becomes the application's main
  // window: destroying it ends the message loop. It is owned by the
  // application's task-bar window, which carries the title.
  TForm(const char* className, int clientWidth, int clientHeight, const TFontStyle& font);
  ~TForm() override;

  void Show();
  // Sets the style of the background brush to clear: from then on the form
  // leaves its background unpainted.
  void ClearBrush() { brushClear_ = true; }

  std::function<void()> OnPaint;

  // A WM_TIMER of timer `id` calls `fire` until the id is detached: the
  // timers created with this form as their owner fire through it. The id
  // names the timer, as it does for the system (a second SetTimer of one id
  // on one window replaces the first).
  void AttachTimer(UINT_PTR id, std::function<void()> fire);
  void DetachTimer(UINT_PTR id);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();

  TFont font_;
  bool brushClear_ = false;
  std::vector<std::pair<UINT_PTR, std::function<void()>>> timers_;
};
