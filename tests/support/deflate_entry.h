// Runs Inflate on deflate streams: wrapped in a one-entry archive and
// extracted with UnzipEntry, or straight from a file with the engine state
// that UnzipEntry would set up (for streams that never end by themselves).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

struct DeflateOutcome {
  int32_t result = 0;
  Bytes output;             // what the output file holds (read before it is removed)
  bool outputLeft = false;  // the output file existed after the call
};

struct DeflateEntryOptions {
  Descriptor descriptor = Descriptor::None;
  bool sizesInLocalHeader =
      true;  // with a descriptor: false writes zero sizes, as a streaming writer does
  uint16_t notifyWindow = 0;  // progress receiver (the test hook answers)
  int failWriteAfter = -1;    // writes to let through before one fails (-1: none)
  int32_t declaredSize = -1;  // compressed size the local header claims (-1: the true one)
};

// Extracts `stream` as the one entry (method 8) of an archive written into
// `folder`, whose headers carry the CRC-32 and size of `expected`. The output
// file is removed afterwards, so calls can follow one another.
DeflateOutcome ExtractDeflated(const TempFolder& folder, const Bytes& stream, const Bytes& expected,
                               const DeflateEntryOptions& options = {});
// Extracts the entry at `headerOffset` of the archive `archivePath` (engine
// form) into `folder` likewise.
DeflateOutcome ExtractEntryAt(const TempFolder& folder, const std::string& archivePath,
                              int32_t headerOffset, const DeflateEntryOptions& options = {});
// Runs Inflate on `stream` read from a file of its own (zero bytes after it),
// CompSize its length.
// The output is what was flushed plus what is still in the window, so a
// stream that fails after its data still shows what it decoded.
DeflateOutcome InflateFromFile(const TempFolder& folder, const Bytes& stream);
