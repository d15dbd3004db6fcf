// The application's default error handler: the box that shows a raised error.
#pragma once

#include <windows.h>

#include <string>

// One modal message box with an OK button and the error icon, owned by
// `owner`, titled with the application's title; its text is `message` under
// the full-stop rule.
void ShowErrorBox(HWND owner, const std::string& message);
