// The deflate format's symbol lists (RFC 1951, 3.2.5): the base value and
// extra bits of each length and distance symbol, as BuildDecodeTable takes
// them (baseList and extraList).
#pragma once

#include <cstdint>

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
