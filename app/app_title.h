// The application's title, which the task-bar button and the error boxes
// show: derived from the executable's file name (the program names no other).
#pragma once

#include <string>

// The file name of `modulePath` without its folder, cut at its first full
// stop, in lower case after its first character: "C:\x\ORVALIS.EXE" gives
// "Orvalis".
std::string ApplicationTitleOf(const std::string& modulePath);

// The title of the running executable.
std::string ApplicationTitle();
