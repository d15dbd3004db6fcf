// The system's own text for an error code, as the error boxes show it.
#pragma once

#include <cstdint>
#include <string>

// The text that the system has for a Win32 error code or an HRESULT (one
// that carries a Win32 code is looked up by that code, which every system
// has a text for), read in UTF-16 so that its letters are right whatever the
// system's code page; without the line break and final full stop it ends
// with (the error box adds its own). "" when the system has none.
std::wstring SystemErrorText(uint32_t code);
