// The ZIP CRC-32 (reflected polynomial 0xEDB88320): carry-less multiply
// folding where the processor has it, the table otherwise.
#pragma once

#include <cstdint>

// Advances a CRC register (not complemented) over `count` bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, uint32_t count);

// True when Crc32Update folds long runs: the processor can, and the test
// seam TEngineSeams::crc32MayFold lets it.
bool Crc32Folds();
