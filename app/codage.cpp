// Unit codage: the unscrambler of the texts the program keeps scrambled.
#include "app/codage.h"

#include <cstdint>

std::string UnscrambleText(const std::string& key, const std::string& text) {
  if (text.empty() || key.empty()) return text;
  std::string plain;
  plain.reserve(text.size());
  size_t keyPos = 0;
  for (char scrambled : text) {
    // Unsigned arithmetic on bytes wraps modulo 256: a negative difference
    // comes back as the difference plus 256.
    plain += char(uint8_t(uint8_t(scrambled) - uint8_t(key[keyPos])));
    if (++keyPos == key.size()) keyPos = 0;
  }
  return plain;
}
