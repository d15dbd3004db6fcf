// The full-stop rule of the error box.
#include "app/toolkit/full_stop.h"

#include <cstdint>

// Both overloads look only at the last character's code, so "Done" gains a stop while "Done!" and
// an empty message come back unchanged.
std::string WithFinalFullStop(const std::string& message) {
  // Where char is signed, 0xE9 would compare as negative without the cast.
  if (!message.empty() && uint8_t(message.back()) > uint8_t('.')) return message + ".";
  return message;
}

std::wstring WithFinalFullStop(const std::wstring& message) {
  if (!message.empty() && message.back() > L'.') return message + L".";
  return message;
}
