// The application's default error handler: the box that shows a raised error.
#pragma once

#include <windows.h>

#include <string>

// `message` with a full stop appended when its last byte sorts after "."
// (as an unsigned byte): a message ending in a letter, a digit or an accented
// letter gets one, one ending in "." or a space does not.
std::string WithFinalFullStop(const std::string& message);

// One modal message box with an OK button and the error icon, owned by
// `owner`, titled with the application's title; its text is `message` under
// the full-stop rule.
void ShowErrorBox(HWND owner, const std::string& message);
