// Little-endian field reads, the byte order of every number in a ZIP archive.
#pragma once

#include <cstdint>

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
