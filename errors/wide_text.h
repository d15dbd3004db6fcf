// The edge between the program's 8-bit texts and the UTF-16 of the Windows
// wide-character functions, through which every text reaches the screen.
#pragma once

#include <string>

// The system's own texts are Windows-1252 bytes ("termin\xE9" "e"): read in
// that code page, not the system's, they show the same on every system.
std::wstring FromWindows1252(const std::string& text);
// Names and paths are UTF-8; a byte that is not well-formed UTF-8 shows as
// U+FFFD.
std::wstring FromUtf8(const std::string& text);
// The UTF-8 form of a system path; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);
