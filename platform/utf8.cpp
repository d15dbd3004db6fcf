// UTF-8 decoding and encoding, and the conversions to and from UTF-16.
#include "platform/utf8.h"

namespace Platform {
namespace {

// Continuation bytes have the form 10xxxxxx, so the top two bits alone decide.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// The lead byte fixes the length, its own payload bits and the smallest value that length may
// carry; each continuation byte then adds six bits. `character` is written only on success, so a
// caller must test for 0 before using it.
size_t DecodeUtf8(const char* text, size_t available, char32_t& character) {
  if (available == 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = p[0];
  size_t length;
  char32_t value, smallest;
  if (lead < 0x80) {
    character = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {  // C0 and C1 could only be overlong
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
  if (available < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    value = value << 6 | (p[i] & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 gives the surrogate
  // 0xD800, and F4 90 80 80 gives 0x110000.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  character = value;
  return length;
}

void AppendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += char(character);
  } else if (character < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out += char(0xC0 | character >> 6);
    out += char(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += char(0xE0 | character >> 12);
    out += char(0x80 | (character >> 6 & 0x3F));
    out += char(0x80 | (character & 0x3F));
  } else {
    out += char(0xF0 | character >> 18);
    out += char(0x80 | (character >> 12 & 0x3F));
    out += char(0x80 | (character >> 6 & 0x3F));
    out += char(0x80 | (character & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t character) {
  if (character >= 0x10000) {
    // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
    character -= 0x10000;
    out += char16_t(0xD800 | character >> 10);
    out += char16_t(0xDC00 | (character & 0x3FF));
  } else {
    out += char16_t(character);
  }
}

bool IsValidUtf8(const char* text, size_t length) {
  char32_t character;
  for (size_t at = 0; at < length;) {
    size_t taken = DecodeUtf8(text + at, length - at, character);
    if (taken == 0) return false;
    at += taken;
  }
  return true;
}

size_t Utf16Length(const char* text) {
  size_t units = 0;
  size_t remaining = 0;
  while (text[remaining] != '\0') ++remaining;
  char32_t character;
  while (remaining > 0) {
    size_t taken = DecodeUtf8(text, remaining, character);
    // Stepping over one byte keeps the loop moving on malformed text.
    if (taken == 0) taken = 1;
    // Only four-byte forms lie beyond U+FFFF and need a surrogate pair.
    units += taken == 4 ? 2 : 1;
    text += taken;
    remaining -= taken;
  }
  return units;
}

bool Utf8ToUtf16(const std::string& text, std::u16string& out) {
  out.clear();
  char32_t character;
  for (size_t at = 0; at < text.size();) {
    size_t taken = DecodeUtf8(text.data() + at, text.size() - at, character);
    if (taken == 0) {
      // Drops the characters already converted, so no caller sees a partial text.
      out.clear();
      return false;
    }
    AppendUtf16(out, character);
    at += taken;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    char32_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
        text[at + 1] <= 0xDFFF) {
      // The inner ++at consumes the low surrogate; the loop's own then moves past the pair.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++at] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace Platform
