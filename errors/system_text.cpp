// The system's own text for an error code, read through the wide function.
#include "errors/system_text.h"

#include <windows.h>

std::wstring SystemErrorText(uint32_t code) {
  const HRESULT result = HRESULT(code);
  if (FAILED(result) && HRESULT_FACILITY(result) == FACILITY_WIN32) code = HRESULT_CODE(result);
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", buffer ? length : 0);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}
