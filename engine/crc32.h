// The ZIP CRC-32 (reflected polynomial 0xEDB88320), table-driven.
#pragma once

#include <cstdint>

// Advances a CRC register (not complemented) over `count` bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, uint32_t count);
