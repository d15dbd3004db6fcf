// Open-handle count of the test process, from the operating system itself.
#include "tests/support/open_handles.h"

#ifdef _WIN32
#include <windows.h>

int OpenHandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return int(count);
}
#else
#include <filesystem>

int OpenHandleCount() {
  int count = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored))
    ++count;
  return count;
}
#endif
