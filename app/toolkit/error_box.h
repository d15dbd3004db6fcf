// The application's default error handler: the box that shows a raised error.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

// One modal message box with an OK button and the error icon, owned by
// `owner`, titled `title`; its text is `message` under the full-stop rule.
// Shown through the wide-character function, so that it reads the same on
// every system code page.
void ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& message);
// The box for a raised error: a TInstallError's own text, or the message of
// any other error, taken as Windows-1252.
void ShowErrorBox(HWND owner, const std::wstring& title, const std::exception& error);
