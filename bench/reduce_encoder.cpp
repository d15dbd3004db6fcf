// Reduce encoder: an LZ77 first pass into the marker-byte stream, then the
// follower-set coding of that stream.
#include "bench/reduce_encoder.h"

#include <algorithm>
#include <array>
#include <memory>

#include "bench/bit_writer.h"

namespace {

constexpr uint8_t kMarker = 144;
constexpr int kMinCopy = 4;       // a 3-byte copy costs as much as three literals
constexpr int kChainSteps = 24;
constexpr int kHashBits = 15;
constexpr size_t kChainWindow = 8192;  // above the farthest distance of any factor

uint32_t Hash3(const uint8_t* p) {
  return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

// The marker-byte stream of `data`.
std::vector<uint8_t> MarkerStream(const uint8_t* data, size_t size, int factor) {
  const int shift = 8 - factor;
  const int lengthMask = (1 << shift) - 1;
  const size_t farthest = size_t(256) << factor;
  const int longest = lengthMask + 255 + 3;
  std::vector<uint8_t> out;
  out.reserve(size + size / 8);
  std::vector<int64_t> head(size_t(1) << kHashBits, -1);
  // Chain links live in a ring: a link is only followed while it lies within
  // the farthest distance, and by then its slot has not been reused.
  std::vector<int64_t> previous(kChainWindow, -1);
  auto insert = [&](size_t at) {
    if (at + 3 > size) return;
    uint32_t h = Hash3(data + at);
    previous[at % kChainWindow] = head[h];
    head[h] = int64_t(at);
  };
  size_t i = 0;
  while (i < size) {
    int bestLength = 0;
    size_t bestDistance = 0;
    if (i + kMinCopy <= size) {
      int64_t candidate = head[Hash3(data + i)];
      int limit = int(std::min<size_t>(size - i, size_t(longest)));
      for (int step = 0; step < kChainSteps && candidate >= 0; ++step) {
        size_t distance = i - size_t(candidate);
        if (distance > farthest) break;
        int length = 0;
        while (length < limit && data[size_t(candidate) + length] == data[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == limit) break;
        }
        candidate = previous[size_t(candidate) % kChainWindow];
      }
    }
    if (bestLength >= kMinCopy) {
      int extra = bestLength - 3;
      size_t d = bestDistance - 1;
      uint8_t v = uint8_t((d >> 8) << shift | size_t(std::min(extra, lengthMask)));
      out.push_back(kMarker);
      out.push_back(v);  // never 0: the length part is at least 1
      if (extra >= lengthMask) out.push_back(uint8_t(extra - lengthMask));
      out.push_back(uint8_t(d & 0xFF));
      for (int k = 0; k < bestLength; ++k) insert(i + k);
      i += size_t(bestLength);
    } else {
      out.push_back(data[i]);
      if (data[i] == kMarker) out.push_back(0);  // 144, 0 is a plain 144
      insert(i);
      ++i;
    }
  }
  return out;
}

int IndexBits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

// Picks, for each preceding byte, the number of most frequent followers that
// makes the coded stream shortest.
struct FollowerSets {
  std::array<std::array<uint8_t, 64>, 256> set{};
  std::array<int, 256> count{};
  std::array<std::array<int, 256>, 256> index{};  // -1 when not in the set

  explicit FollowerSets(const std::vector<uint8_t>& stream) {
    std::vector<std::array<uint64_t, 256>> pairs(256);
    for (auto& row : pairs) row.fill(0);
    uint8_t last = 0;
    for (uint8_t b : stream) {
      ++pairs[last][b];
      last = b;
    }
    static const int kSizes[] = {0, 1, 2, 4, 8, 16, 32, 63};
    for (int x = 0; x < 256; ++x) {
      std::array<int, 256> order;
      for (int b = 0; b < 256; ++b) order[b] = b;
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return pairs[x][a] > pairs[x][b]; });
      uint64_t total = 0;
      for (int b = 0; b < 256; ++b) total += pairs[x][b];
      uint64_t bestCost = total * 8;
      int best = 0;
      for (int n : kSizes) {
        if (n == 0) continue;
        uint64_t inside = 0;
        for (int k = 0; k < n; ++k) inside += pairs[x][order[k]];
        uint64_t cost = inside * (1 + IndexBits(n)) + (total - inside) * 9 + 8 * n;
        if (cost < bestCost) {
          bestCost = cost;
          best = n;
        }
      }
      count[x] = best;
      index[x].fill(-1);
      for (int k = 0; k < best; ++k) {
        set[x][k] = uint8_t(order[k]);
        index[x][order[k]] = k;
      }
    }
  }
};

}  // namespace

std::vector<uint8_t> ReduceEncode(const uint8_t* data, size_t size, int factor) {
  std::vector<uint8_t> stream = MarkerStream(data, size, factor);
  auto sets = std::make_unique<FollowerSets>(stream);
  std::vector<uint8_t> out;
  out.reserve(stream.size());
  BitWriter bits(out);
  for (int x = 255; x >= 0; --x) {
    bits.Put(uint32_t(sets->count[x]), 6);
    for (int k = 0; k < sets->count[x]; ++k) bits.Put(sets->set[x][k], 8);
  }
  uint8_t last = 0;
  for (uint8_t b : stream) {
    int n = sets->count[last];
    if (n == 0) {
      bits.Put(b, 8);
    } else if (sets->index[last][b] >= 0) {
      bits.Put(0, 1);
      bits.Put(uint32_t(sets->index[last][b]), IndexBits(n));
    } else {
      bits.Put(1, 1);
      bits.Put(b, 8);
    }
    last = b;
  }
  bits.Flush();
  return out;
}
