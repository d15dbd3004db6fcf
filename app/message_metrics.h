// How wide a text is in a message box, and how wide a name in one may be.
#pragma once

#include <string>

// The width in pixels of `text` on one line, in the font of message boxes.
int MessageTextWidth(const std::wstring& text);
// The widest that a name may be on one line of an error box: half the
// screen's width, so that the box, with its icon, margins and the rest of
// its text, stays well inside the screen.
int MessageNameWidthLimit();
