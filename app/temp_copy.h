// The installer's temporary copy of its payload archive.
#pragma once

#include <cstdint>
#include <string>

// Writes `size` bytes to a new file at `path` in one block. Any failure
// raises TInstallError with its I/O message and leaves no partial file.
void WriteTempCopy(const std::string& path, const void* data, uint32_t size);
