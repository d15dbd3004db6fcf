// UnscrambleText: byte-wise subtraction of a repeating key, modulo 256.
#include "app/codage.h"

#include <gtest/gtest.h>

namespace {

struct UnscrambleCase {
  const char* what;
  std::string key;
  std::string text;
  std::string plain;
};

class UnscrambleTest : public testing::TestWithParam<UnscrambleCase> {};

TEST_P(UnscrambleTest, GivesThePlainText) {
  const UnscrambleCase& c = GetParam();
  EXPECT_EQ(UnscrambleText(c.key, c.text), c.plain) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnscrambleTest,
    testing::Values(
        UnscrambleCase{"empty text, whatever the key", "lavandine", "", ""},
        UnscrambleCase{"empty text and empty key", "", "", ""},
        UnscrambleCase{"empty key leaves the text unchanged", "", "\x80z\x01", "\x80z\x01"},
        // 'b' - 'a' = 1, 'c' - 'b' = 1: only the key's first two bytes are used.
        UnscrambleCase{"key longer than the text", "abcdef", "bd", "\x01\x02"},
        // The key starts again from its first byte after its last.
        UnscrambleCase{"text longer than the key", std::string("\x01\x02", 2), "bbbbb",
                       "a`a`a"},
        // 0x10 - 'a' (0x61) = -0x51, plus 256 = 0xAF.
        UnscrambleCase{"byte below its key byte wraps", "a", "\x10", "\xAF"},
        UnscrambleCase{"zero bytes survive", "a", std::string("a\x61", 2),
                       std::string("\0\0", 2)}),
    [](const testing::TestParamInfo<UnscrambleCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(Unscramble, UndoesTheBuildTimeScrambling) {
  // Scrambling adds the key bytes modulo 256; unscrambling must give back
  // every byte value, whatever the key byte.
  const std::string key = "lavandine";
  std::string plain, scrambled;
  for (int value = 0; value < 256; ++value) {
    plain += char(value);
    scrambled += char((value + uint8_t(key[value % key.size()])) % 256);
  }
  EXPECT_EQ(UnscrambleText(key, scrambled), plain);
}

}  // namespace
