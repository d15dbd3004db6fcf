// Runs one legacy decoder on a raw compressed stream with the engine state
// that UnzipEntry would set up, and returns its result and its output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

struct LegacyRun {
  int32_t compSize = -1;      // CompSize; -1: the stream's length
  int32_t uncompSize = 0;     // UncompSize
  uint16_t flags = 0;         // EntryFlags
  bool abort = false;         // AbortRequested already set when the decoder starts
  int failWriteAfter = -1;    // writes to let through before one fails (-1: none)
  uint8_t slideFill = 0;      // Slide's content before the decoder runs
  size_t trailer = 16;        // zero bytes after the stream, as an archive has more bytes there
};

struct LegacyOutcome {
  int32_t result;
  Bytes output;               // what the decoder wrote
  uint32_t crc;               // CRC-32 of the written bytes, as the engine kept it
};

// `method` is 1 to 6. The stream (with its trailer) is written to a file in
// `folder` and read from there through the engine's own input.
LegacyOutcome RunLegacyDecoder(const TempFolder& folder, uint16_t method, const Bytes& stream,
                               const LegacyRun& run);
