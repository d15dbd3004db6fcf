// A test-only reduce (methods 2 to 5) encoder: runs coded behind the marker
// byte 144 within the factor's reach, then every byte coded against follower
// sets drawn from the frequencies of the byte before it.
#pragma once

#include "tests/support/zip_writer.h"

// `factor` 1 to 4 (methods 2 to 5). `maxFollowers` caps each set (0 to 63):
// 0 sends every byte as a plain 8-bit value.
Bytes ReduceForTest(const Bytes& data, int factor, int maxFollowers = 31);
