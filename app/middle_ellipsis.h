// A text shortened in its middle to fit a width.
#pragma once

#include <functional>
#include <string>

// `text` itself when widthOf(text) is at most `maxWidth`; otherwise `text`
// with characters taken out of its middle and "…" in their place, keeping
// as much of both ends as fits (the start has the extra character when the
// count is odd; a surrogate pair is never split). "…" alone when nothing
// else fits.
std::wstring ShortenedInMiddle(const std::wstring& text, int maxWidth,
                               const std::function<int(const std::wstring&)>& widthOf);
