// The numbers of the messages: every width and sign that the messages show.
#include "errors/format.h"

#include <climits>

#include <gtest/gtest.h>

TEST(FormatTest, DecimalTextWritesEverySignAndWidth) {
  const struct { int value; const char* text; } cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {1450, "1450"}, {-2147024784, "-2147024784"},
      {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
}

TEST(FormatTest, HexTextWritesEightLowercaseDigits) {
  EXPECT_EQ(HexText(0), "00000000");
  EXPECT_EQ(HexText(0x1F), "0000001f");
  EXPECT_EQ(HexText(0x80070005u), "80070005");
  EXPECT_EQ(HexText(0xDEADBEEFu), "deadbeef");
  EXPECT_EQ(HexText(0xFFFFFFFFu), "ffffffff");
}
