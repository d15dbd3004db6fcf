// Entry spans and the overlaps between them.
#include "archive/entry_spans.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "engine/zip_records.h"

namespace {
constexpr uint32_t kShortestDescriptor = 12;       // CRC-32 and the two sizes, no signature
constexpr uint32_t kShortestZip64Descriptor = 20;  // ... the sizes of 8 bytes each
constexpr int64_t kBeyondAnyFile = INT64_MAX / 2;  // a span reaching further ends there
}  // namespace

TEntrySpan LocalSpan(const TLocalHeader* local, uint64_t headerOffset,
                     uint64_t directoryCompressedSize) {
  const int64_t begin = int64_t(std::min<uint64_t>(headerOffset, kBeyondAnyFile));
  if (local == nullptr) return {begin, begin + LocalFileHeader::kFixedSize};
  const bool descriptor = (local->Flags & kFlagDataDescriptor) != 0;
  uint64_t size = local->CompressedSize;
  if (descriptor && size == 0) size = directoryCompressedSize;
  const uint32_t allowance =
      descriptor ? (local->Zip64 ? kShortestZip64Descriptor : kShortestDescriptor) : 0;
  const uint64_t end =
      uint64_t(local->DataStart) + std::min<uint64_t>(size, kBeyondAnyFile) + allowance;
  return {begin, int64_t(end)};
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
