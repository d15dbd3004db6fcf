// Entries of every decoded method, their data encoded by the kit's own
// encoders, for tests that need an entry of a given method and care about
// its data, not about how it was compressed.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/zip_writer.h"

// A deflate stream of stored blocks (each at most 65535 bytes): input that
// Inflate must read to its end, with no compressor needed.
Bytes DeflateStoredBlocks(const Bytes& data);

// An entry of `method` holding `data`: stored (0), shrunk (1), reduced with
// factor method - 1 (2-5), imploded with a 4 KB window and two trees (6), or
// deflated as stored blocks (8). Other methods get the data as it is.
ZipEntryPlan EncodedEntry(const std::string& name, uint16_t method, const Bytes& data);
