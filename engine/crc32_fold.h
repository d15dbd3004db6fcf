// The CRC-32 by carry-less multiplication (x86 PCLMULQDQ, VPCLMULQDQ), for processors that have it.
#pragma once

#include <cstdint>

// True when this processor has the carry-less multiply and SSE4.1
// instructions that Crc32UpdateFolded needs; always false off x86.
bool CpuCanFoldCrc32();

// True when it also has AVX2 and VPCLMULQDQ, and the system saves the
// 256-bit registers, as Crc32UpdateFoldedWide needs.
bool CpuCanFoldCrc32Wide();

// Advance a CRC register (not complemented) over `count` bytes, as
// Crc32Update does; only to be called when the matching check is true.
uint32_t Crc32UpdateFolded(uint32_t crc, const uint8_t* data, uint32_t count);
uint32_t Crc32UpdateFoldedWide(uint32_t crc, const uint8_t* data, uint32_t count);
