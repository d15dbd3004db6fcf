// Damaged-input sweeps for the legacy decoders: every truncation and seeded
// bit flips of one entry, each extracted through UnzipEntry.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/zip_writer.h"

struct LegacyDamageEntry {
  uint16_t method;
  uint16_t flags;
  Bytes data;        // the original bytes
  Bytes compressed;  // their compressed form
};

// Runs every truncation of the compressed data (alternately with the
// header's size cut to match and with the file simply ending early), then
// `flips` archives with 1 to 3 bits flipped at positions drawn from `seed`.
// Each extraction must end with a result code, leave no output file unless
// it succeeded, and succeed only with the original bytes. Returns "" or a
// description of the first broken case.
std::string SweepDamagedEntry(const LegacyDamageEntry& entry, int flips, uint32_t seed);
