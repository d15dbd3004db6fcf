// A timer component: an event at a fixed interval while enabled, delivered as
// WM_TIMER to its owner form.
#pragma once

#include <windows.h>

#include <functional>

class TForm;

class TTimer {
 public:
  // Disabled, with the default interval of 1000 ms.
  TTimer(TForm& owner, UINT_PTR id);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  void SetInterval(UINT milliseconds);

  std::function<void()> OnTimer;

  UINT_PTR Id() const { return id_; }
  // Called by the owner for each WM_TIMER of this timer.
  void Fire();

 private:
  void Update();

  TForm& owner_;
  UINT_PTR id_;
  UINT interval_ = 1000;
  bool enabled_ = false;
};
