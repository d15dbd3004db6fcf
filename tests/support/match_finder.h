// Greedy longest-match search for the test encoders of the legacy methods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MatchLimits {
  uint32_t maxDistance = 4096;
  uint32_t minLength = 3;
  uint32_t maxLength = 258;
  int searchSteps = 128;  // candidates looked at per position, nearest first
};

// Hash chains over 3-byte prefixes; call Find for every position in order.
// The chain links live in a ring that holds more positions than the
// farthest distance: a link is followed only while it lies within that
// distance, and by then its slot has not been reused, so memory stays
// bounded for inputs of any size.
class MatchFinder {
 public:
  struct Match {
    uint32_t distance = 0;  // 0: no match
    uint32_t length = 0;
  };

  MatchFinder(const uint8_t* data, size_t size, const MatchLimits& limits);
  // The longest match at `pos` (the first found among equals, i.e. the
  // nearest), or none shorter than the minimum. Inserts `pos`.
  Match Find(size_t pos);
  // Inserts positions that a match skipped.
  void Skip(size_t pos);

 private:
  uint32_t Hash(size_t pos) const;
  const uint8_t* data_;
  size_t size_;
  MatchLimits limits_;
  std::vector<int64_t> head_;
  std::vector<int64_t> previous_;  // ring of chain links, indexed by position & ringMask_
  size_t ringMask_;
};
