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
  auto candidate = [&](size_t kept) {
    size_t head = kept - kept / 2, tail = kept / 2;
    if (head > 0 && IsHighSurrogate(text[head - 1])) --head;
    if (tail > 0 && IsLowSurrogate(text[text.size() - tail])) --tail;
    return text.substr(0, head) + ellipsis + text.substr(text.size() - tail);
  };
  // Widths grow with the units kept: the most that fit, found by halving
  // (a name may be thousands of characters, and each measure costs).
  size_t fits = 0, tooMany = text.size();  // candidate(tooMany) is the text itself, too wide
  if (widthOf(candidate(0)) > maxWidth) return ellipsis;
  while (tooMany - fits > 1) {
    const size_t middle = fits + (tooMany - fits) / 2;
    if (widthOf(candidate(middle)) <= maxWidth)
      fits = middle;
    else
      tooMany = middle;
  }
  return candidate(fits);
}
