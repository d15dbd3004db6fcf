// An image control showing an animated GIF picture, drawn transparent over
// its parent and sized to the picture.
#pragma once

#include <memory>
#include <vector>

#include "app/toolkit/window.h"

class TImage : public TPaintedWindow {
 public:
  // Loads the GIF held as the RCDATA resource `resourceName` of the program.
  // The control takes the picture's size; without a readable picture it
  // keeps `bounds` and shows its parent's background.
  TImage(TWindow& parent, int id, const TBounds& bounds, const char* resourceName);
  ~TImage() override;

  // Frames shorter than this (a delay of 0 included) are shown for this long,
  // so that an animation never runs faster than the screen can show it.
  static constexpr int kMinimumDelayMs = 20;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct TFrame;

  void LoadPicture(const char* resourceName);
  void Paint() override;
  void ScheduleNextFrame();
  void NextFrame();

  int width_ = 0, height_ = 0;
  std::vector<std::unique_ptr<TFrame>> frames_;
  size_t current_ = 0;
  int loopCount_ = 0;   // as stored: 0 = for ever, -1 = no looping extension
  int loopsDone_ = 0;
};
