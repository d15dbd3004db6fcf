// The application's title, which the task bar and the error boxes show:
// derived from the executable's file name, since the program sets none of its
// own. UTF-16, as the system names the file, whatever its code page.
#pragma once

#include <string>

// The file name of `modulePath` without its folder, cut at its first full
// stop, in lower case after its first character: "C:\x\ORVALIS.EXE" gives
// "Orvalis".
std::wstring ApplicationTitleOf(const std::wstring& modulePath);

// The title of the running executable.
std::wstring ApplicationTitle();
