// Conversions between the program's 8-bit texts and UTF-16.
#include "errors/wide_text.h"

#include <windows.h>

#include "platform/utf8.h"

std::wstring FromWindows1252(const std::string& text) {
  // MultiByteToWideChar treats a zero length as an error, so empty text never reaches it.
  if (text.empty()) return std::wstring();
  constexpr UINT kWindows1252 = 1252;
  const int length = MultiByteToWideChar(kWindows1252, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(kWindows1252, 0, text.data(), int(text.size()), &wide[0], length);
  return wide;
}

std::wstring FromUtf8(const std::string& text) {
  std::u16string units;
  for (size_t at = 0; at < text.size();) {
    char32_t character;
    size_t taken = Platform::DecodeUtf8(text.data() + at, text.size() - at, character);
    // Zero taken means no valid sequence starts here. One byte is skipped, so the loop always
    // advances and decoding resumes at the very next byte.
    if (taken == 0) {
      character = 0xFFFD;
      taken = 1;
    }
    Platform::AppendUtf16(units, character);
    at += taken;
  }
  // wchar_t is 16 bits on Windows, so units copy one to one and surrogate pairs survive.
  return std::wstring(units.begin(), units.end());
}

std::string ToUtf8(const std::wstring& text) {
  return Platform::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}
