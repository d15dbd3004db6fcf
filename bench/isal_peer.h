// ISA-L's inflate as a peer of the in-memory rows, through its public API
// only; present when the benchmark was built with libisal-dev.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when the benchmark was built with ISA-L.
bool IsalAvailable();

// The raw deflate stream decoded in one call into `out` (room for
// `outSize` bytes); "" or why it failed. `produced` is the output's size.
std::string IsalInflateWhole(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                             size_t& produced);

// The same fed as our engine is fed: 2048 input bytes at a time, output
// into one 32768-byte window, with the CRC-32 of every window taken
// (libdeflate's); "" or why it failed.
std::string IsalInflateInBlocks(const uint8_t* in, size_t inSize, uint32_t& crc, size_t& produced);
