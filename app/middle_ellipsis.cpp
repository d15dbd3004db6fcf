// A text shortened in its middle to fit a width.
#include "app/middle_ellipsis.h"

#include "errors/wide_text.h"

namespace {

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring ShortenedInMiddle(const std::wstring& text, int maxWidth,
                               const std::function<int(const std::wstring&)>& widthOf) {
  if (widthOf(text) <= maxWidth) return text;
  const std::wstring ellipsis = FromWindows1252("\x85");
  // Widths grow with the units kept: the first that fits, from the longest.
  for (size_t kept = text.size(); kept-- > 0;) {
    size_t head = kept - kept / 2, tail = kept / 2;
    if (head > 0 && IsHighSurrogate(text[head - 1])) --head;
    if (tail > 0 && IsLowSurrogate(text[text.size() - tail])) --tail;
    const std::wstring candidate = text.substr(0, head) + ellipsis + text.substr(text.size() - tail);
    if (widthOf(candidate) <= maxWidth) return candidate;
  }
  return ellipsis;
}
