// The full-stop rule of the error box: how a message ends when it is shown.
#pragma once

#include <string>

// `message` with a full stop appended when its last byte sorts after "."
// (as an unsigned byte): a message ending in a letter, a digit or an accented
// letter gets one, one ending in "." or a space does not.
std::string WithFinalFullStop(const std::string& message);
// The same rule on the UTF-16 text that the box shows: a Windows-1252 byte
// above "." is a character above it, so both forms agree.
std::wstring WithFinalFullStop(const std::wstring& message);
