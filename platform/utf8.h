// UTF-8, the form of every path and name that crosses the platform seam, and
// its UTF-16 form, in which Windows stores names and counts their length.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

// The longest path the engine hands to the system, in UTF-16 code units (as
// Windows counts a path's characters), without the terminating NUL.
constexpr size_t kMaxPathUnits = 259;
// The bytes that kMaxPathUnits units take in UTF-8 at most: 3 per unit (a
// character beyond U+FFFF takes 4 bytes but counts as 2 units).
constexpr size_t kMaxPathBytes = 3 * kMaxPathUnits;

// Decodes the character at the start of `text` (`available` bytes). Returns
// the bytes it takes, or 0 when they are not well-formed UTF-8: a stray or
// missing continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF.
size_t DecodeUtf8(const char* text, size_t available, char32_t& character);
// Append a character (at most U+10FFFF) in UTF-8, or in UTF-16 (a surrogate
// pair beyond U+FFFF).
void AppendUtf8(std::string& out, char32_t character);
void AppendUtf16(std::u16string& out, char32_t character);
bool IsValidUtf8(const char* text, size_t length);
// The UTF-16 length of a NUL-terminated UTF-8 text; a byte that begins no
// well-formed character counts as one unit, so that bytes <= 3 x units.
size_t Utf16Length(const char* text);

// Whole-text conversions. Utf8ToUtf16 fails (false, `out` cleared) on text
// that is not well-formed; Utf16ToUtf8 writes an unpaired surrogate as U+FFFD.
bool Utf8ToUtf16(const std::string& text, std::u16string& out);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace Platform
