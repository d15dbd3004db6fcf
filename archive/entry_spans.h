// The bytes of the archive that each entry's extraction reads, and which
// entries share bytes with another entry or with the central directory.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/local_header.h"

// A range of archive offsets, End excluded.
struct TEntrySpan {
  int64_t Begin;
  int64_t End;
};

// What an entry's extraction reads: its local header with the name and extra
// field that the header gives, the compressed size of the local header (the
// directory record's where the header defers it to a data descriptor, for
// every method), then, when the local header has flag bit 3, a descriptor of
// at least 12 bytes (20 with Zip64 sizes). `local` null: a local header that
// cannot be read, which counts its 30 fixed bytes only.
TEntrySpan LocalSpan(const TLocalHeader* local, uint64_t headerOffset,
                     uint64_t directoryCompressedSize);

// For each span, true when it shares a byte with another span or with
// `directory`. Valid archives give all false: each entry's bytes are its own.
std::vector<bool> FindOverlaps(const std::vector<TEntrySpan>& spans, TEntrySpan directory);
