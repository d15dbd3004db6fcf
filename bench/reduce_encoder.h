// A test-only encoder for methods 2 to 5 (Reducing, factors 1 to 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Copies found by a small hash-chain search become marker sequences (144,
// V, [length], distance); each byte of that stream is then coded against
// the follower set of the byte before it, built from the stream's own pairs.
std::vector<uint8_t> ReduceEncode(const uint8_t* data, size_t size, int factor);
