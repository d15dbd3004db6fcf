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

// Results: 0 complete (or all lengths 0: no table), 1 incomplete (the caller
// owns and frees the tables), 2 bad lengths, 3 out of memory (nothing left
// allocated after 2 and 3).
int32_t BuildDecodeTable(const uint16_t* lengths,   // one code length (0-16) per symbol
                         uint16_t count,            // number of symbols, at most 288
                         uint16_t plainCount,       // symbols below it are plain values
                         const uint16_t* baseList,  // Value of symbol s: baseList[s - plainCount]
                         const uint16_t* extraList, // Op of symbol s: low byte of extraList[...]
                         TDecodeEntry** table,      // out: the root, or null
                         int32_t* lookupBits);      // in: requested root width; out: width used

// Releases every table of the chain that starts at `table` (null: nothing).
void FreeDecodeTable(TDecodeEntry* table);
