// Greedy longest-match search for the test encoders of the legacy methods.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/zip_writer.h"

struct LegacyMatch {
  uint32_t distance = 0;  // 0: no match
  uint32_t length = 0;
};

// Hash chains over 3-byte prefixes; call Find for every position in order.
class LegacyMatchFinder {
 public:
  LegacyMatchFinder(const Bytes& data, uint32_t maxDistance, uint32_t minLength,
                    uint32_t maxLength);
  // The longest match at `pos` (the first found among equals, i.e. the
  // nearest), or none shorter than the minimum. Inserts `pos`.
  LegacyMatch Find(size_t pos);
  // Inserts positions that a match skipped.
  void Skip(size_t pos);

 private:
  uint32_t Hash(size_t pos) const;
  const Bytes& data_;
  uint32_t maxDistance_, minLength_, maxLength_;
  std::vector<int64_t> head_;
  std::vector<int64_t> previous_;
};
