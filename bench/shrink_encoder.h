// A test-only encoder for method 1 (Shrinking): LZW with 9 to 13-bit codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Widens the codes with the control sequence 256,1 and, when the dictionary is
// full, frees its leaf codes with 256,2 so that they are assigned again.
std::vector<uint8_t> ShrinkEncode(const uint8_t* data, size_t size);
