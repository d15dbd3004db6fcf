// The ZIP CRC-32 (reflected polynomial 0xEDB88320) by table: what the folding
// code and the choice in Crc32Update both stand on.
#pragma once

#include <cstdint>

// Advances a CRC register (not complemented) over `count` bytes by the table
// alone, at one lookup per byte.
uint32_t Crc32UpdateTable(uint32_t crc, const uint8_t* data, uint32_t count);
