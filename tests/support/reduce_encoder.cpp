// Reduce encoder: a greedy LZ77 pass into the marker-byte stream, then the
// follower-set coding of that stream.
#include "tests/support/reduce_encoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/match_finder.h"

namespace {

// Turns the input into a marker stream of literals and runs, then codes that stream with follower
// sets computed from it. ReduceEncode checks the options first, since the shifts and the length
// arithmetic in MarkerStream rely on them. FollowerSets holds the sets in two forms: the lists
// that are written to the output, and a reverse index that the coding loop uses to find a byte's
// place without searching. The sets go out before the coded bytes.
constexpr uint8_t kMarker = 144;

// Width of a follower index: the smallest k of at least 1 with 2^k >= n, so 2 gives 1, 3 gives 2
// and 63 gives 6.
int IndexBits(int n) {
  int k = 1;
  while ((1 << k) < n) ++k;
  return k;
}

// The second stage: literal bytes, 144 0 for a literal 144, and
// 144 V [length] distance for a run.
Bytes MarkerStream(const uint8_t* data, size_t size, const ReduceOptions& options) {
  const int factor = options.factor;
  const uint32_t lengthMask = (1u << (8 - factor)) - 1;
  MatchLimits limits;
  limits.maxDistance = 256u << factor;
  limits.minLength = options.shortestRun;
  // The length field, the extra byte and the implied minimum of 3 add up to the longest run: 15 +
  // 255 + 3 = 273 for factor 4.
  limits.maxLength = lengthMask + 255 + 3;
  limits.searchSteps = options.searchSteps;
  MatchFinder finder(data, size, limits);
  Bytes out;
  out.reserve(size + size / 8);
  for (size_t pos = 0; pos < size;) {
    MatchFinder::Match m = finder.Find(pos);
    // A run of 3 within 256 bytes would need V = 0, which means a literal 144.
    if (m.distance != 0 && m.length == 3 && m.distance <= 256) m = MatchFinder::Match{};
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
    // With factor 2, distance 700 and length 70, l is 67, high is 2 and low is 63, so V is 191;
    // the extra length byte is 4 and the distance byte is 187.
    out.push_back(uint8_t(high << (8 - factor) | low));
    if (low == lengthMask) out.push_back(uint8_t(l - lengthMask));
    out.push_back(uint8_t((m.distance - 1) & 255));
    // Find has already inserted pos itself, so the positions inside the run start at 1.
    for (size_t k = 1; k < m.length; ++k) finder.Skip(pos + k);
    pos += m.length;
  }
  return out;
}

// Each byte's followers, most frequent first, and the index of each byte
// in them (-1 when not in the set).
struct FollowerSets {
  std::array<std::vector<uint8_t>, 256> set;
  std::array<std::array<int, 256>, 256> index{};

  FollowerSets(const Bytes& stream, const ReduceOptions& options) {
    std::vector<std::array<uint64_t, 256>> pairs(256);
    for (auto& row : pairs) row.fill(0);
    uint8_t last = 0;
    for (uint8_t b : stream) {
      ++pairs[last][b];
      last = b;
    }
    for (int x = 0; x < 256; ++x) {
      std::vector<int> order;
      for (int b = 0; b < 256; ++b)
        if (options.followers == ReduceOptions::Followers::Cheapest || pairs[x][b] > 1)
          order.push_back(b);
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return pairs[x][a] > pairs[x][b]; });
      // Cheapest takes its size from the cost alone and does not apply maxFollowers. It also needs
      // order to hold all 256 bytes, since CheapestSize reads up to 63 of them.
      size_t count = options.followers == ReduceOptions::Followers::Cheapest
                         ? CheapestSize(pairs[x], order)
                         : std::min(order.size(), size_t(options.maxFollowers));
      set[x].assign(order.begin(), order.begin() + long(count));
      index[x].fill(-1);
      for (size_t k = 0; k < count; ++k) index[x][set[x][k]] = int(k);
    }
  }

  // `order`: all 256 bytes, most frequent follower first.
  static size_t CheapestSize(const std::array<uint64_t, 256>& pairs, const std::vector<int>& order) {
    // The powers of two fill their index width completely; 63 is the largest count the 6-bit size
    // field can hold.
    static const int kSizes[] = {1, 2, 4, 8, 16, 32, 63};
    uint64_t total = 0;
    for (int b = 0; b < 256; ++b) total += pairs[b];
    // The starting cost is that of an empty set, 8 bits a byte. A size replaces it only when
    // strictly cheaper, so ties keep the smaller set.
    uint64_t bestCost = total * 8;
    int best = 0;
    for (int n : kSizes) {
      uint64_t inside = 0;
      for (int k = 0; k < n; ++k) inside += pairs[order[k]];
      // A byte in the set costs a flag and an index, any other a flag and 8 bits, and listing the
      // set costs 8 bits a member. For 100 bytes, 60 of them inside a set of 1, that is 120 + 360
      // + 8 = 488 against 800 with no set.
      uint64_t cost = inside * (1 + IndexBits(n)) + (total - inside) * 9 + 8 * n;
      if (cost < bestCost) {
        bestCost = cost;
        best = n;
      }
    }
    return size_t(best);
  }
};

}  // namespace

Bytes ReduceEncode(const uint8_t* data, size_t size, const ReduceOptions& options) {
  // A shortest run below 3 would let m.length - 3 wrap around in MarkerStream.
  if (options.factor < 1 || options.factor > 4 || options.maxFollowers < 0 ||
      options.maxFollowers > 63 || options.shortestRun < 3)
    throw std::invalid_argument("factor, follower count or shortest run");
  Bytes stream = MarkerStream(data, size, options);
  // Kept on the heap because the index table alone holds 65536 ints.
  auto sets = std::make_unique<FollowerSets>(stream, options);
  BitWriter bits;
  bits.Reserve(stream.size());
  for (int x = 255; x >= 0; --x) {
    bits.Put(uint32_t(sets->set[x].size()), 6);
    for (uint8_t b : sets->set[x]) bits.Put(b, 8);
  }
  uint8_t last = 0;
  for (uint8_t b : stream) {
    const std::vector<uint8_t>& set = sets->set[last];
    if (set.empty()) {
      bits.Put(b, 8);
    } else if (sets->index[last][b] >= 0) {
      bits.Put(0, 1).Put(uint32_t(sets->index[last][b]), IndexBits(int(set.size())));
    } else {
      bits.Put(1, 1).Put(b, 8);
    }
    last = b;
  }
  return bits.Take();
}

Bytes ReduceEncode(const Bytes& data, int factor, int maxFollowers) {
  ReduceOptions options;
  options.factor = factor;
  options.maxFollowers = maxFollowers;
  return ReduceEncode(data.data(), data.size(), options);
}
