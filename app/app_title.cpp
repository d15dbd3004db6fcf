// The application's title, derived from the executable's file name.
#include "app/app_title.h"

#include <windows.h>

std::string ApplicationTitleOf(const std::string& modulePath) {
  std::string title = modulePath.substr(modulePath.find_last_of('\\') + 1);
  title = title.substr(0, title.find('.'));
  if (!title.empty()) {
    // The system's own lower-casing, so that accented letters of the ANSI
    // code page are lowered too.
    char* rest = CharNextA(&title[0]);
    DWORD restLength = DWORD(title.size() - (rest - &title[0]));
    if (restLength > 0) CharLowerBuffA(rest, restLength);
  }
  return title;
}

std::string ApplicationTitle() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ApplicationTitleOf(std::string(path, length < MAX_PATH ? length : 0));
}
