// The deflate format's numbers (RFC 1951): the alphabets' sizes, the fixed
// code, the order of the code-length code lengths, and the base value and
// extra bits of each length and distance symbol.
#pragma once

#include <cstdint>

constexpr uint32_t kMaxCodeBits = 15;          // no code of the format is longer
constexpr uint16_t kPlainLiteralLength = 257;  // literals 0-255 and end of block 256
constexpr uint16_t kFixedLiteralCodes = 288;   // the fixed code's literal/length symbols
constexpr uint16_t kFixedDistanceCodes = 30;   // ... and its distance symbols with a meaning
constexpr uint16_t kMaxLengths = 320;          // HLIT + HDIST is at most 288 + 32

// The fixed literal/length code: 8 bits for 0-143, 9 for 144-255, 7 for
// 256-279, 8 for 280-287; every distance code has 5 bits.
constexpr uint16_t FixedLiteralLength(uint16_t symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
constexpr uint16_t kFixedDistanceLength = 5;

// The code-length code's symbols (lengths 0-15 and the repeats 16-18), in
// the order in which a dynamic block sends their lengths.
constexpr uint16_t kCodeLengthCodes = 19;
inline constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0,  8,  7, 9,
                                                                6,  10, 5,  11, 4,  12, 3,
                                                                13, 2,  14, 1,  15};

// The base value and extra bits of each length and distance symbol, as
// BuildDecodeTable takes them (baseList and extraList).
//
// Literal/length symbols 257-287: base length and extra bits. 286 and 287 are
// no codes of the format; extra 99 makes their table entries invalid codes.
inline constexpr uint16_t kLengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10,  11, 13, 15,
                                             17, 19,  23,  27,  31,  35,  43,  51,  59, 67, 83,
                                             99, 115, 131, 163, 195, 227, 258, 0,   0};
inline constexpr uint16_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                              3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};

// Distance symbols 0-29: base distance and extra bits. A dynamic block may
// still give symbols 30 and 31 a length; their entries decode as invalid.
inline constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,
                                           17,   25,   33,   49,   65,   97,    129,   193,
                                           257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                           4097, 6145, 8193, 12289, 16385, 24577, 0,    0};
inline constexpr uint16_t kDistExtra[32] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,  4,
                                            4, 5, 5,  6,  6,  7,  7,  8,  8,  9,  9,
                                            10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
