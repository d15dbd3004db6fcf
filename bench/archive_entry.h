// The entries of the benchmark's archives: their headers, and the CRC-32 of
// their data by zlib (an independent oracle for the engine's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/zip_file_writer.h"

// Dated 2024-06-01 12:30:00, with the MS-DOS "archive" attribute, needing
// version 2.0 for deflate and implode and 1.0 for the rest.
ZipEntryHeader BenchEntry(const std::string& name, uint16_t method, uint16_t flags = 0);

uint32_t OracleCrc32(uint32_t crc, const void* data, size_t count);
