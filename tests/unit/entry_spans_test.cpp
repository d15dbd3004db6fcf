// The bytes that each entry's extraction reads, and the overlaps between
// entries and with the directory: the directory's size for a deferred local
// size, the descriptor's allowance, Zip64 sizes and literal markers.
#include <gtest/gtest.h>

#include <vector>

#include "archive/entry_spans.h"
#include "engine/zip_records.h"

namespace {

// A local header at offset 100 with a 5-byte name and no extra field: its
// data starts at 135.
TLocalHeader Header(uint16_t method, uint16_t flags, uint64_t compressed, bool zip64 = false) {
  TLocalHeader h = {};
  h.Method = method;
  h.Flags = flags;
  h.CompressedSize = compressed;
  h.Zip64 = zip64;
  h.HeaderOffset = 100;
  h.DataStart = 135;
  return h;
}

struct SpanCase {
  const char* what;
  TLocalHeader header;
  uint64_t directoryCompressed;
  int64_t end;
};

TEST(EntrySpansTest, LocalSpanCountsWhatTheExtractionReads) {
  const SpanCase cases[] = {
      {"declared size", Header(8, 0, 40), 999, 135 + 40},
      // Flag bit 3 with a local size of 0: the directory's size, whatever the method.
      {"deferred, deflated", Header(8, kFlagDataDescriptor, 0), 40, 135 + 40 + 12},
      {"deferred, stored", Header(0, kFlagDataDescriptor, 0), 40, 135 + 40 + 12},
      {"descriptor after a declared size", Header(0, kFlagDataDescriptor, 40), 999, 135 + 40 + 12},
      {"descriptor with 8-byte sizes", Header(0, kFlagDataDescriptor, 40, true), 999,
       135 + 40 + 20},
      // A size of all ones that no Zip64 field resolved is 4 GiB - 1 bytes.
      {"literal marker", Header(0, 0, kZip64Marker), 0, 135 + int64_t(kZip64Marker)},
      {"Zip64 size beyond 32 bits", Header(8, 0, uint64_t(5) << 30, true), 0,
       135 + (int64_t(5) << 30)},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TEntrySpan span = LocalSpan(&c.header, 100, c.directoryCompressed);
    EXPECT_EQ(span.Begin, 100);
    EXPECT_EQ(span.End, c.end);
  }
  // A local header that cannot be read counts its fixed part only.
  const TEntrySpan unread = LocalSpan(nullptr, 100, 40);
  EXPECT_EQ(unread.End, 100 + 30);
}

struct OverlapCase {
  const char* what;
  std::vector<TEntrySpan> spans;
  TEntrySpan directory;
  std::vector<bool> overlapping;
};

TEST(EntrySpansTest, FindOverlapsAmongEntriesAndWithTheDirectory) {
  const OverlapCase cases[] = {
      {"side by side, then the directory", {{0, 50}, {50, 90}}, {90, 200}, {false, false}},
      {"one inside the other", {{0, 100}, {30, 60}}, {100, 200}, {true, true}},
      {"the second starts in the first's descriptor allowance", {{0, 62}, {50, 90}}, {90, 200},
       {true, true}},
      {"reaching into the directory", {{0, 50}, {50, 95}}, {90, 200}, {false, true}},
      {"reaching past the end record", {{0, 50}, {50, 300}}, {90, 200}, {false, true}},
      {"listed after the directory", {{0, 50}, {210, 220}}, {90, 200}, {false, false}},
      {"empty directory range", {{0, 50}, {50, 90}}, {90, 90}, {false, false}},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindOverlaps(c.spans, c.directory), c.overlapping);
  }
}

}  // namespace
