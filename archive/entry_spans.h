// The bytes of the archive that each entry's extraction reads, and which
// entries share bytes with another entry or with the central directory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// A range of archive offsets, End excluded.
struct TEntrySpan {
  int64_t Begin;
  int64_t End;
};

// What an entry's extraction reads: its local header with the name and extra
// field that the header gives, the compressed size of the local header (the
// directory record's where the header defers it to a data descriptor), then,
// when the local header has flag bit 3, a descriptor of at least 12 bytes. A
// size of all ones (a ZIP64 entry, whose size is in an extra field) counts as
// 0; a local header that cannot be read counts its 30 fixed bytes only.
TEntrySpan LocalSpan(Platform::File& archive, int32_t headerOffset,
                     int32_t directoryCompressedSize);

// For each span, true when it shares a byte with another span or with
// `directory`. Valid archives give all false: each entry's bytes are its own.
std::vector<bool> FindOverlaps(const std::vector<TEntrySpan>& spans, TEntrySpan directory);
