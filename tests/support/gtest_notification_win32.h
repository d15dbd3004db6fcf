// GoogleTest's thread-start notification for the win32 thread model, forced
// into every file that sees GoogleTest's headers in the Win32 build.
//
// The toolchain's win32 thread model (whose runtime loads on Windows XP) has
// no std::mutex or std::condition_variable, which GoogleTest's own
// Notification is made of. GoogleTest uses the class only to hold back
// threads that it starts itself, which these single-threaded tests never ask
// for; a flag that the waiting thread polls keeps the same meaning.
#pragma once

#include <atomic>

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true, std::memory_order_release); }
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing

// Tells GoogleTest's port header that Notification is already declared.
#define GTEST_HAS_NOTIFICATION_ 1
