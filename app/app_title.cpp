// The application's title, derived from the executable's file name.
#include "app/app_title.h"

#include <windows.h>

std::wstring ApplicationTitleOf(const std::wstring& modulePath) {
  std::wstring title = modulePath.substr(modulePath.find_last_of(L'\\') + 1);
  title = title.substr(0, title.find(L'.'));
  if (!title.empty()) {
    // The system's own lower-casing, so that accented and non-Latin letters
    // are lowered too.
    wchar_t* rest = CharNextW(&title[0]);
    DWORD restLength = DWORD(title.size() - (rest - &title[0]));
    if (restLength > 0) CharLowerBuffW(rest, restLength);
  }
  return title;
}

std::wstring ApplicationTitle() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return ApplicationTitleOf(std::wstring(path, length < MAX_PATH ? length : 0));
}
