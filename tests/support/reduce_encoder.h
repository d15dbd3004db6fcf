// The reduce (methods 2 to 5) encoder of the tests and the benchmark: runs
// coded behind the marker byte 144 within the factor's reach, then every
// byte coded against the follower set of the byte before it, drawn from the
// pairs of that marker stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/zip_writer.h"

struct ReduceOptions {
  int factor = 4;             // 1 to 4 (methods 2 to 5)
  uint32_t shortestRun = 3;   // runs shorter than this go as literals
  int searchSteps = 128;      // match candidates looked at per position
  // How each follower set is chosen.
  enum class Followers {
    // The followers seen more than once, most frequent first, at most
    // `maxFollowers` (0 to 63; 0 sends every byte as a plain 8-bit value).
    Frequent,
    // Of the sizes 0, 1, 2, 4, ... 32 and 63, the one that makes the coded
    // stream shortest, filled with the most frequent followers.
    Cheapest,
  } followers = Followers::Frequent;
  int maxFollowers = 31;
};

Bytes ReduceEncode(const uint8_t* data, size_t size, const ReduceOptions& options);
// The tests' usual call: frequent followers, at most `maxFollowers` each.
Bytes ReduceEncode(const Bytes& data, int factor, int maxFollowers = 31);
