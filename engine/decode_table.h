// Huffman decode tables: multi-level lookup tables built from code lengths,
// and the lookup that Inflate (plain index) and Explode (complemented index) share.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

// One table entry. Op: below 15 a base with Op extra bits; 15 end of block;
// 16 a literal; 16 + k a link to a sub-table indexed by the next k bits; 99 invalid.
struct TDecodeEntry {
  uint8_t Op;
  uint8_t Bits;    // bits this entry consumes (a link: the width of its table)
  uint16_t Value;  // literal, symbol or base
  TDecodeEntry* Next;  // the sub-table of a link entry
};

constexpr uint8_t kOpEndOfBlock = 15;
constexpr uint8_t kOpLiteral = 16;
constexpr uint8_t kOpInvalid = 99;

// The results of BuildDecodeTable. After the first two the caller owns the
// tables (and frees them, whether it uses the code or rejects it); after the
// last two nothing is left allocated.
constexpr int32_t kTableComplete = 0;     // also all lengths 0 (no table) and a lone 1-bit code
constexpr int32_t kTableIncomplete = 1;   // unused bit patterns decode as invalid codes
constexpr int32_t kTableBadLengths = 2;   // a length above 16, too many codes, or a missing list
constexpr int32_t kTableOutOfMemory = 3;

// True for the results that leave no table: the code cannot be used at all.
constexpr bool DecodeTableFailed(int32_t result) {
  return result == kTableBadLengths || result == kTableOutOfMemory;
}

int32_t BuildDecodeTable(const uint16_t* lengths,   // one code length (0-16) per symbol
                         uint16_t count,            // number of symbols, at most 288
                         uint16_t plainCount,       // symbols below it are plain values
                         const uint16_t* baseList,  // Value of symbol s: baseList[s - plainCount]
                         const uint16_t* extraList, // Op of symbol s: low byte of extraList[...]
                         TDecodeEntry** table,      // out: the root, or null
                         int32_t* lookupBits);      // in: requested root width; out: width used

// Releases every table of the chain that starts at `table` (null: nothing).
void FreeDecodeTable(TDecodeEntry* table);

// Owns the tables of one build, so that every way out of a decoder releases them.
class TDecodeTableOwner {
 public:
  TDecodeTableOwner() = default;
  ~TDecodeTableOwner() { FreeDecodeTable(root_); }
  TDecodeTableOwner(const TDecodeTableOwner&) = delete;
  TDecodeTableOwner& operator=(const TDecodeTableOwner&) = delete;

  // BuildDecodeTable into this owner, which keeps the tables of every result
  // but a failed one (which leaves nothing to keep).
  int32_t Build(const uint16_t* lengths, uint16_t count, uint16_t plainCount,
                const uint16_t* baseList, const uint16_t* extraList, int32_t requestedBits) {
    FreeDecodeTable(root_);
    root_ = nullptr;
    TDecodeEntry* table = nullptr;
    lookupBits_ = requestedBits;
    int32_t result = BuildDecodeTable(lengths, count, plainCount, baseList, extraList, &table,
                                      &lookupBits_);
    if (!DecodeTableFailed(result)) root_ = table;
    return result;
  }

  const TDecodeEntry* Root() const { return root_; }  // null when the code has no table
  int32_t LookupBits() const { return lookupBits_; }

 private:
  TDecodeEntry* root_ = nullptr;
  int32_t lookupBits_ = 0;
};

// Resolves one code: the root is indexed by the next lookupBits bits, each
// link entry drops the bits of its table and indexes its sub-table with the
// next ones. Returns the leaf (Op 16 literal, 15 end of block, below 15 a
// base with Op extra bits, the code's bits consumed), or null when the code
// is invalid or has no table at all (every length 0), which the decoders
// treat as malformed data. Complement indexes with the complemented bits, as
// imploded data stores its codes. `in` is a bit input with Need, Peek and
// Dump (TBitInput, engine/bit_input.h, or a test's own).
template <bool Complement, class BitInput>
inline const TDecodeEntry* DecodeSymbol(const TDecodeEntry* root, int32_t lookupBits,
                                        BitInput& in) {
  if (root == nullptr) return nullptr;
  in.Need(uint8_t(lookupBits));
  uint32_t bits = Complement ? ~in.Peek() : in.Peek();
  const TDecodeEntry* entry = root + (bits & MaskBits[lookupBits]);
  while (entry->Op > kOpLiteral) {
    if (entry->Op == kOpInvalid) return nullptr;
    in.Dump(entry->Bits);
    uint8_t width = uint8_t(entry->Op - kOpLiteral);
    in.Need(width);
    bits = Complement ? ~in.Peek() : in.Peek();
    entry = entry->Next + (bits & MaskBits[width]);
  }
  in.Dump(entry->Bits);
  return entry;
}
