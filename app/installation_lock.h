// One installation of a pack at a time per Windows logon.
#pragma once

#include <windows.h>

#include <string>

// Holds, for the life of the process, the named mutex of one pack's
// installation in the logon session's namespace: a second start of the same
// pack's installer finds it held and does nothing. Packs of other names do
// not meet.
class TInstallationLock {
 public:
  // Takes the lock of the pack `packName` (UTF-16; its case does not count,
  // as the target folder's does not).
  explicit TInstallationLock(const std::wstring& packName);
  ~TInstallationLock();
  TInstallationLock(const TInstallationLock&) = delete;
  TInstallationLock& operator=(const TInstallationLock&) = delete;

  // False when another process holds the lock of this pack. A lock that the
  // system cannot make at all does not stop the installation.
  bool Held() const { return held_; }

  // The name of the mutex of `packName`, in the session's namespace.
  static std::wstring MutexName(const std::wstring& packName);

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = true;
};
