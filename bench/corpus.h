// The benchmark's deterministic input: text-like, binary-like and
// already-compressed parts, interleaved as the files of an archive would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// What a corpus holds: the mix of an archive's files (half text, a third
// binary, a sixth incompressible), or text or binary pieces alone.
enum class CorpusKind { Mixed, Text, Binary };

// The same `size` bytes for the same seed and kind, on every machine.
Bytes MakeCorpus(size_t size, uint64_t seed = 20240601, CorpusKind kind = CorpusKind::Mixed);

// A small, fast pseudo-random generator (splitmix64) with fixed output.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return uint32_t((Next() >> 32) * n >> 32); }
  double Unit() { return double(Next() >> 11) / double(1ull << 53); }

 private:
  uint64_t state_;
};
