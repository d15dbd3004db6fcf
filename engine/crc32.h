// The ZIP CRC-32 (reflected polynomial 0xEDB88320): carry-less multiply
// folding where the processor has it, the table otherwise.
#pragma once

#include <cstdint>

// Advances a CRC register (not complemented) over `count` bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, uint32_t count);

// Test seam: false makes Crc32Update use the table whatever the processor
// (as on one without carry-less multiply); true restores the CPU check.
void Crc32AllowFolding(bool allowed);
// True when Crc32Update folds long runs: the processor can, and it is allowed.
bool Crc32Folds();
