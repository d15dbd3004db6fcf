// The implode (method 6) encoder of the tests and the benchmark: fixed Shannon-Fano code lengths
// chosen by the caller, literal and match tokens, and a greedy compressor on
// top of them. Any complete set of lengths (1 to 16 bits) is accepted.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/zip_writer.h"

constexpr uint16_t kImplode8k = 2;           // general-purpose flag bit 1
constexpr uint16_t kImplodeLiteralTree = 4;  // general-purpose flag bit 2

struct ImplodeTrees {
  std::vector<uint8_t> literal;   // 256 lengths, sent only with a literal tree
  std::vector<uint8_t> length;    // 64 lengths
  std::vector<uint8_t> distance;  // 64 lengths
};

// Lengths that reach 10 bits in every tree, so that the decoder needs
// sub-tables below its 7-, 8- and 9-bit roots.
ImplodeTrees DefaultImplodeTrees();

// The compressed form of a list of code lengths: a count byte, then one byte
// per run of up to 16 equal lengths.
Bytes EncodeCodeLengths(const std::vector<uint8_t>& lengths);

class ImplodeWriter {
 public:
  explicit ImplodeWriter(uint16_t flags, const ImplodeTrees& trees = DefaultImplodeTrees());
  void Literal(uint8_t byte);
  // distance 1 to 4096 (8192 with the 8 KB dictionary); length from the
  // minimum (2, or 3 with a literal tree) to the minimum + 318.
  void Match(uint32_t distance, uint32_t length);
  uint32_t MinLength() const { return literalTree_ ? 3 : 2; }
  uint32_t MaxDistance() const { return dict8k_ ? 8192 : 4096; }
  // The code-length lists, then the coded tokens.
  Bytes Finish() const;

 private:
  struct Code {
    uint32_t bits = 0;
    int length = 0;
  };
  static std::vector<Code> ShannonFano(const std::vector<uint8_t>& lengths);
  void PutSymbol(const std::vector<Code>& codes, uint32_t symbol);

  bool literalTree_, dict8k_;
  ImplodeTrees trees_;
  std::vector<Code> literalCodes_, lengthCodes_, distanceCodes_;
  BitWriter bits_;
};

// Greedy compression of `data` with the given flags.
Bytes ImplodeEncode(const Bytes& data, uint16_t flags,
                     const ImplodeTrees& trees = DefaultImplodeTrees());
