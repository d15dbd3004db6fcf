// The test-only reduce encoder.
#include "tests/support/legacy_reduce_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "tests/support/legacy_bit_writer.h"
#include "tests/support/legacy_match_finder.h"

namespace {

// Encodes in two passes: Runs turns the input into literals and marker-led runs, then
// ReduceForTest codes that stream byte by byte against sets of likely successors. The sets are
// counted over the finished marker stream and written ahead of the coded bytes. Counting and
// coding both start with 0 as the preceding byte and must step through the stream alike, or the
// sets would not fit the bytes they code.
constexpr uint8_t kMarker = 144;

// Bits needed for an index below n, but at least 1: n = 1 gives 1, n = 5 gives 3, n = 63 gives 6.
int IndexBits(int n) {
  int k = 1;
  while ((1 << k) < n) ++k;
  return k;
}

// The second stage: literal bytes, 144 0 for a literal 144, and
// 144 V [length] distance for a run.
Bytes Runs(const Bytes& data, int factor) {
  const uint32_t lengthMask = (1u << (8 - factor)) - 1;
  const uint32_t maxDistance = 256u << factor;
  LegacyMatchFinder finder(data, maxDistance, 3, lengthMask + 255 + 3);
  Bytes out;
  for (size_t pos = 0; pos < data.size();) {
    LegacyMatch m = finder.Find(pos);
    // A run of 3 within 256 bytes would need V = 0, which means a literal 144.
    if (m.distance != 0 && m.length == 3 && m.distance <= 256) m = LegacyMatch{};
    if (m.distance == 0) {
      out.push_back(data[pos]);
      if (data[pos] == kMarker) out.push_back(0);
      ++pos;
      continue;
    }
    uint32_t l = m.length - 3;
    uint32_t high = (m.distance - 1) >> 8;
    uint32_t low = std::min(l, lengthMask);
    out.push_back(kMarker);
    // V packs the high distance bits above the length field. With factor 4, distance 300 and
    // length 10, high is 1 and low is 7, so V is 23 and the distance byte is 43.
    out.push_back(uint8_t(high << (8 - factor) | low));
    // A full length field always brings the extra byte, even when it is 0, as for length 18 with
    // factor 4.
    if (low == lengthMask) out.push_back(uint8_t(l - lengthMask));
    out.push_back(uint8_t((m.distance - 1) & 255));
    for (size_t k = 1; k < m.length; ++k) finder.Skip(pos + k);
    pos += m.length;
  }
  return out;
}

}  // namespace

Bytes ReduceForTest(const Bytes& data, int factor, int maxFollowers) {
  if (factor < 1 || factor > 4 || maxFollowers < 0 || maxFollowers > 63)
    throw std::invalid_argument("factor or follower count");
  Bytes runs = Runs(data, factor);

  // Follower sets: the most frequent successors of each byte, as the first
  // stage sees them (marker, length and distance bytes included).
  std::vector<std::array<uint32_t, 256>> frequency(256);
  for (auto& row : frequency) row.fill(0);
  uint8_t last = 0;
  for (uint8_t b : runs) {
    ++frequency[last][b];
    last = b;
  }
  std::vector<std::vector<uint8_t>> sets(256);
  for (int x = 0; x < 256; ++x) {
    std::vector<int> order;
    for (int b = 0; b < 256; ++b)
      if (frequency[x][b] > 1) order.push_back(b);
    // The stable sort leaves equally frequent successors in ascending byte order, so the output is
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return frequency[x][a] > frequency[x][b]; });
    if (int(order.size()) > maxFollowers) order.resize(size_t(maxFollowers));
    sets[x].assign(order.begin(), order.end());
  }

  LegacyBitWriter bits;
  for (int x = 255; x >= 0; --x) {
    bits.Put(uint32_t(sets[x].size()), 6);
    for (uint8_t b : sets[x]) bits.Put(b, 8);
  }
  last = 0;
  for (uint8_t b : runs) {
    const auto& set = sets[last];
    if (set.empty()) {
      bits.Put(b, 8);
    } else {
      auto it = std::find(set.begin(), set.end(), b);
      if (it == set.end()) {
        bits.Put(1, 1).Put(b, 8);
      } else {
        bits.Put(0, 1).Put(uint32_t(it - set.begin()), IndexBits(int(set.size())));
      }
    }
    last = b;
  }
  return bits.bytes();
}
