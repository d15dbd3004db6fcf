// The numbers in the program's messages, written without printf.
#include "errors/format.h"

std::string DecimalText(int value) {
  // The magnitude in unsigned arithmetic, which the smallest int has too.
  unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
  char digits[12];  // a sign and the ten digits of 2^31
  char* const end = digits + sizeof digits;
  char* start = end;
  do {
    *--start = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  return std::string(start, end);
}

std::string HexText(std::uint32_t value) {
  std::string text(8, '0');
  for (size_t digit = 8; digit-- > 0; value >>= 4) text[digit] = "0123456789abcdef"[value & 0xF];
  return text;
}
