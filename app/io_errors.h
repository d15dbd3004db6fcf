// The messages of the file errors that the installation reports, and the
// full-stop rule of the error box.
#pragma once

#include <cstdint>
#include <string>

// The code that a write reports when it moved fewer bytes than asked.
constexpr uint32_t kShortWriteCode = 101;

// The French message for an operating-system file error code (or 100, 101,
// 106 of the run-time's own checks); "Erreur E/S <code>" for any other code.
std::string IoErrorMessage(uint32_t code);

// `message` with a full stop appended when its last byte sorts after "."
// (as an unsigned byte): a message ending in a letter, a digit or an accented
// letter gets one, one ending in "." or a space does not.
std::string WithFinalFullStop(const std::string& message);
// The same rule on the UTF-16 text that the box shows: a Windows-1252 byte
// above "." is a character above it, so both forms agree.
std::wstring WithFinalFullStop(const std::wstring& message);
