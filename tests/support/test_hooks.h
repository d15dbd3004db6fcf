// Puts the platform's test hooks and fault plan back to rest when a test ends,
// so that one test's fake clock or pump never leaks into the next.
#pragma once

#include "platform/platform.h"

class ScopedTestHooks {
 public:
  ScopedTestHooks() { Clear(); }
  ~ScopedTestHooks() { Clear(); }
  ScopedTestHooks(const ScopedTestHooks&) = delete;
  ScopedTestHooks& operator=(const ScopedTestHooks&) = delete;

 private:
  static void Clear() {
    Platform::TestHooks() = Platform::Hooks();
    Platform::ResetFaults();
  }
};
