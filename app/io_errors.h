// The messages of the file errors that the installation reports.
#pragma once

#include <cstdint>
#include <string>

// The code that a write reports when it moved fewer bytes than asked.
constexpr uint32_t kShortWriteCode = 101;

// The French message for an operating-system file error code (or 100, 101,
// 106 of the run-time's own checks); "Erreur E/S <code>" for any other code.
std::string IoErrorMessage(uint32_t code);
