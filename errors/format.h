// The numbers in the program's messages, written without the C library's
// printf (whose C99 implementation would be linked into the installer).
#pragma once

#include <cstdint>
#include <string>

// `value` in decimal digits, after a minus sign when it is negative.
std::string DecimalText(int value);

// `value` in eight lowercase hexadecimal digits, leading zeros included.
std::string HexText(std::uint32_t value);
