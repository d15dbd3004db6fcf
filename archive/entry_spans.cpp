// Entry spans and the overlaps between them.
#include "archive/entry_spans.h"

#include <algorithm>
#include <numeric>

#include "engine/little_endian.h"
#include "engine/zip_records.h"

namespace {
namespace Local = LocalFileHeader;
constexpr uint32_t kShortestDescriptor = 12;  // CRC-32 and the two sizes, no signature
}  // namespace

TEntrySpan LocalSpan(Platform::File& archive, int32_t headerOffset,
                     int32_t directoryCompressedSize) {
  int64_t begin = uint32_t(headerOffset);
  uint8_t header[Local::kFixedSize];
  uint32_t got = 0;
  if (archive.Seek(begin) != 0 || archive.Read(header, sizeof header, got) != 0 ||
      got != sizeof header || Get32(header) != Local::kSignature)
    return {begin, begin + Local::kFixedSize};
  const bool descriptor = (Get16(header + Local::kGeneralPurposeFlags) & kFlagDataDescriptor) != 0;
  uint16_t method = Get16(header + Local::kCompressionMethod);
  uint32_t size = Get32(header + Local::kCompressedSize);
  if (descriptor && method != 0 && size == 0) size = uint32_t(directoryCompressedSize);
  if (size == kZip64Marker) size = 0;
  int64_t end = begin + Local::kFixedSize + Get16(header + Local::kFileNameLength) +
                Get16(header + Local::kExtraFieldLength) + size +
                (descriptor ? kShortestDescriptor : 0);
  return {begin, end};
}

std::vector<bool> FindOverlaps(const std::vector<TEntrySpan>& spans, TEntrySpan directory) {
  std::vector<TEntrySpan> all = spans;
  all.push_back(directory);
  std::vector<size_t> order(all.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return all[a].Begin < all[b].Begin; });
  // In the order of their starts, a span overlaps an earlier one when it
  // starts before the furthest end so far, and a later one when the next
  // start comes before its own end.
  std::vector<bool> overlapping(all.size(), false);
  int64_t furthestEnd = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const TEntrySpan& span = all[order[k]];
    if (span.End <= span.Begin) continue;  // an empty directory range holds no bytes
    if (k > 0 && span.Begin < furthestEnd) overlapping[order[k]] = true;
    size_t next = k + 1;
    while (next < order.size() && all[order[next]].End <= all[order[next]].Begin) ++next;
    if (next < order.size() && all[order[next]].Begin < span.End) overlapping[order[k]] = true;
    furthestEnd = std::max(furthestEnd, span.End);
  }
  overlapping.pop_back();
  return overlapping;
}
