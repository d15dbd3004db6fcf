// One installation of a pack at a time per Windows logon: a named mutex.
#include "app/installation_lock.h"

std::wstring TInstallationLock::MutexName(const std::wstring& packName) {
  std::wstring lowered = packName;
  if (!lowered.empty()) CharLowerBuffW(&lowered[0], DWORD(lowered.size()));
  // A pack's name is a file name: it holds no "\", which the namespace
  // would take for a separator.
  return L"Local\\TALVEN installation: " + lowered;
}

TInstallationLock::TInstallationLock(const std::wstring& packName) {
  mutex_ = CreateMutexW(nullptr, FALSE, MutexName(packName).c_str());
  // The mutex is created, or opened: then another start holds it. One that
  // exists with rights that this process lacks is refused: held too.
  const DWORD error = GetLastError();
  held_ = mutex_ ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
}

TInstallationLock::~TInstallationLock() {
  if (mutex_) CloseHandle(mutex_);
}
