// A timer component delivered as WM_TIMER to its owner form.
#include "app/toolkit/timer.h"

#include "app/toolkit/form.h"

TTimer::TTimer(TForm& owner, UINT_PTR id) : owner_(owner), id_(id) {
  owner_.AttachTimer(id_, [this] { Fire(); });
}

TTimer::~TTimer() {
  SetEnabled(false);
  owner_.DetachTimer(id_);
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::Fire() {
  // A WM_TIMER already taken from the queue may arrive after the timer was
  // disabled; it is not an event any more.
  if (enabled_ && OnTimer) OnTimer();
}

void TTimer::Update() {
  if (!owner_.Handle()) return;
  KillTimer(owner_.Handle(), id_);
  if (enabled_) SetTimer(owner_.Handle(), id_, kIntervalMs, nullptr);
}
