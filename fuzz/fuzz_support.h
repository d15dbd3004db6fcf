// Shared pieces of the fuzz targets: a RAM-backed scratch drive, one-entry
// archives around raw entry data, and extraction with its invariants checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/unzip.h"
#include "tests/support/scratch_folder.h"

namespace Fuzz {

using Bytes = std::vector<uint8_t>;

// A finding: prints the failed condition and aborts, so that libFuzzer (or
// the replay run) reports the input.
[[noreturn]] void Fail(const char* condition, const char* file, int line);
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::Fuzz::Fail(#condition, __FILE__, __LINE__))

// The folder every target works in, made once per process in a scratch
// folder (under /dev/shm when it exists, so that nothing touches a disk;
// under $ORVALIS_FUZZ_SCRATCH when set) that holds it alone. On POSIX drive
// C is rooted in it; on Windows it is a plain folder. It holds the input
// archive and the folder "out" that extractions write to.
class ScratchDrive {
 public:
  static ScratchDrive& Get();

  // Engine-form path of `relative` ("out\\1") on the drive.
  std::string Engine(const std::string& relative) const;
  // Writes `relative` with the bytes, replacing any earlier file.
  void WriteFile(const std::string& relative, const uint8_t* data, size_t size) const;
  // Leaves the drive with an empty "out" and the process in the drive's
  // parent folder (the engine's folder walk changes the current folder).
  void ResetOutput() const;
  // True when the drive holds nothing but the input archive and "out", and
  // its parent nothing but the drive: no extraction reached outside "out".
  bool NothingOutsideOutput() const;
  bool Exists(const std::string& relative) const;
  bool IsFolder(const std::string& relative) const;
  // The files anywhere below the drive: an extraction leaves no scratch file.
  int CountFiles() const;
  // The bytes of a file on the drive (empty when it is missing).
  Bytes Read(const std::string& relative) const;

 private:
  ScratchDrive();
  ScratchFolder parent_;  // holds only the drive, removed when the process exits
  std::string engine_;    // engine form of the drive's root, ending in "\"
};

// The fields of a one-entry archive's headers, with the entry data given apart.
struct EntryFields {
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  int32_t compressedSize = 0;
  int32_t uncompressedSize = 0;
  bool descriptor = false;  // sizes 0 in the local header, a data descriptor after the data
};

// A complete archive (local header, data, descriptor, central record, end
// record) of one entry named "e" at offset 0.
Bytes OneEntryArchive(const EntryFields& fields, const uint8_t* data, size_t size);

// How one extraction is driven.
struct ExtractPlan {
  int32_t headerOffset = 0;
  uint16_t attributes = 0;
  int abortAtReport = -1;   // progress report (0 = the first) answered with 65535; -1 none
  int writeCap = 4;         // writes let through before the next fails as a full disk
  const TDirectoryRecord* directorySizes = nullptr;  // the entry's record, as the driver gives it
};

// A write cap that bounds an entry's output to about 128 KB, so that every
// input stays fast (decoding dominates the time of an input): shrunk data is written in 767-byte pieces, every other
// method in pieces of up to 32 KB.
int WriteCapFor(uint16_t method);

// Extracts one entry with UnzipEntry under a bounded output and checks what
// every extraction must leave: a result code from the table, the engine free
// again, the window released, the output present exactly when the result is
// uzOk (a folder: created), and no abort without a request.
int32_t ExtractChecked(const std::string& archive, const std::string& outName,
                       const ExtractPlan& plan);

// The decoder targets' input: a 4-byte prefix, then the entry's data.
// Prefix byte 0: bits 0-1 pick one of four (method, flags) variants, bit 2
// defers the sizes to a data descriptor, bits 4-7 choose the progress report
// that aborts (15: none). Bytes 1-3: the declared uncompressed size.
struct DecoderVariant {
  uint16_t method;
  uint16_t flags;
};
struct DecoderInput {
  EntryFields fields;
  int abortAtReport = -1;
  const uint8_t* data = nullptr;
  size_t size = 0;
};
// False when the input is too short to hold the prefix.
bool ParseDecoderInput(const DecoderVariant variants[4], const uint8_t* data, size_t size,
                       DecoderInput& input);
// Writes the one-entry archive of the input and extracts it to "out\e".
int32_t ExtractDecoderInput(const DecoderInput& input);

}  // namespace Fuzz
