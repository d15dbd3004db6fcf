// A timer component: an event every second while enabled, delivered as
// WM_TIMER to its owner form.
#pragma once

#include <windows.h>

#include <functional>

class TForm;

class TTimer {
 public:
  // Disabled at first.
  TTimer(TForm& owner, UINT_PTR id);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  std::function<void()> OnTimer;

  UINT_PTR Id() const { return id_; }
  // Called by the owner for each WM_TIMER of this timer.
  void Fire();

 private:
  void Update();

  TForm& owner_;
  UINT_PTR id_;
  static constexpr UINT kIntervalMs = 1000;  // the default, which the program's one timer keeps
  bool enabled_ = false;
};
