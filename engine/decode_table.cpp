// Huffman decode tables: building the multi-level lookup tables of a prefix
// code from its code lengths, and releasing them.
#include "engine/decode_table.h"

#include <new>

#include "engine/engine_seams.h"

namespace {

constexpr int kMaxCodeLength = 16;
constexpr int kMaxSymbols = 288;

// A table still taking codes: where its index starts in the code (depth),
// how many bits index it (width), and the code bits below its depth that
// every code it holds shares (prefix).
struct TOpenTable {
  TDecodeEntry* entries;
  int depth;
  int width;
  uint32_t prefix;
};

// Allocates the tables of one build. Each table is one block of 2^width + 1
// entries whose first entry is a header: Value the entry count, Next the
// table allocated after it. The root comes first, so its reference alone
// reaches (and releases) every table of the build.
class TTableChain {
 public:
  explicit TTableChain(TDecodeEntry** root) : root_(root) { *root_ = nullptr; }

  TDecodeEntry* Allocate(int width) {
    uint32_t size = 1u << width;
    TDecodeEntry* block = new (std::nothrow) TDecodeEntry[size + 1]();
    if (block == nullptr) return nullptr;
    block[0].Value = uint16_t(size);
    if (last_ == nullptr)
      *root_ = block + 1;
    else
      last_->Next = block + 1;
    last_ = block;
    return block + 1;
  }

  // Releases everything allocated so far and leaves the caller no table.
  void Discard() {
    FreeDecodeTable(*root_);
    *root_ = nullptr;
    last_ = nullptr;
  }

 private:
  TDecodeEntry** root_;
  TDecodeEntry* last_ = nullptr;  // header of the table allocated last
};

// The width of a sub-table opened at `depth` for a code of length k, a being
// the codes of length k still to place (this one included). The table grows
// past k - depth bits while the longer codes that follow would fill the
// patterns it adds; the caps come afterwards.
int SubTableWidth(int k, int depth, uint32_t a, const uint32_t* lengthCount, int kmax,
                  int lookupBits) {
  int limit = kmax - depth < lookupBits ? kmax - depth : lookupBits;
  int width = k - depth;
  if ((1u << width) > a + 1) {
    uint32_t free = (1u << width) - (a + 1);
    ++width;
    for (int longer = k + 1; width < limit; ++longer) {
      free <<= 1;
      if (lengthCount[longer] >= free) break;
      free -= lengthCount[longer];
      ++width;
    }
  }
  return width;
}

}  // namespace

int32_t BuildDecodeTable(const uint16_t* lengths, uint16_t count, uint16_t plainCount,
                         const uint16_t* baseList, const uint16_t* extraList,
                         TDecodeEntry** table, int32_t* lookupBits) {
  CountTestSeam(&TEngineSeams::decodeTableBuilds);
  // A table never reaches past the end-of-block code's length when a
  // sub-table starts above it (literal/length codes only).
  int endOfBlockLength = count > 256 ? lengths[256] : kMaxCodeLength;

  uint32_t lengthCount[kMaxCodeLength + 1] = {};
  for (uint32_t s = 0; s < count; ++s) {
    if (lengths[s] > kMaxCodeLength) {
      *table = nullptr;
      *lookupBits = 0;
      return kTableBadLengths;
    }
    ++lengthCount[lengths[s]];
  }
  if (lengthCount[0] == count) {
    *table = nullptr;
    *lookupBits = 0;
    return kTableComplete;
  }

  int kmin = 1;
  while (lengthCount[kmin] == 0) ++kmin;
  int kmax = kMaxCodeLength;
  while (lengthCount[kmax] == 0) --kmax;
  int rootWidth = *lookupBits;
  if (rootWidth < kmin) rootWidth = kmin;
  if (rootWidth > kmax) rootWidth = kmax;
  *lookupBits = rootWidth;

  // The code space: what is left after the longest codes is filled with
  // dummy codes of that length, which decode as invalid entries.
  int32_t left = 1 << kmin;
  for (int len = kmin; len < kmax; ++len) {
    left -= int32_t(lengthCount[len]);
    if (left < 0) return kTableBadLengths;
    left <<= 1;
  }
  left -= int32_t(lengthCount[kmax]);
  if (left < 0) return kTableBadLengths;
  uint32_t dummyCodes = uint32_t(left);

  // Symbols ordered by length, then by symbol: the order of canonical codes.
  uint16_t sorted[kMaxSymbols];
  uint32_t offset[kMaxCodeLength + 2];
  offset[1] = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) offset[len + 1] = offset[len] + lengthCount[len];
  uint32_t realCodes = offset[kMaxCodeLength + 1];
  for (uint32_t s = 0; s < count; ++s)
    if (lengths[s] != 0) sorted[offset[lengths[s]]++] = uint16_t(s);
  lengthCount[kmax] += dummyCodes;

  TTableChain chain(table);
  TOpenTable open[kMaxCodeLength + 1];
  int level = -1;      // innermost open table; -1 before the root
  uint32_t code = 0;   // the current code, bit-reversed: its first bit is bit 0
  uint32_t placed = 0;
  for (int k = kmin; k <= kmax; ++k) {
    for (uint32_t a = lengthCount[k]; a > 0; --a, ++placed) {
      // Open the tables down to the one that will hold this code.
      while (level < 0 || k > open[level].depth + open[level].width) {
        int depth = level < 0 ? 0 : open[level].depth + open[level].width;
        int width = SubTableWidth(k, depth, a, lengthCount, kmax, rootWidth);
        if (depth + width > endOfBlockLength && depth < endOfBlockLength)
          width = endOfBlockLength - depth;
        if (depth == 0) width = rootWidth;
        TDecodeEntry* entries = chain.Allocate(width);
        if (entries == nullptr) {
          chain.Discard();
          return kTableOutOfMemory;
        }
        uint32_t prefix = code & ((1u << depth) - 1);
        if (level >= 0) {
          TOpenTable& parent = open[level];
          TDecodeEntry& link = parent.entries[prefix >> parent.depth];
          link.Op = uint8_t(kOpLiteral + width);
          link.Bits = uint8_t(parent.width);
          link.Next = entries;
        }
        open[++level] = TOpenTable{entries, depth, width, prefix};
      }

      TOpenTable& inner = open[level];
      TDecodeEntry leaf{};
      leaf.Bits = uint8_t(k - inner.depth);
      if (placed >= realCodes) {
        leaf.Op = kOpInvalid;
      } else {
        uint16_t s = sorted[placed];
        if (s < plainCount) {
          leaf.Op = s < 256 ? kOpLiteral : kOpEndOfBlock;
          leaf.Value = s;
        } else if (baseList == nullptr || extraList == nullptr) {
          chain.Discard();
          return kTableBadLengths;
        } else {
          leaf.Op = uint8_t(extraList[s - plainCount]);
          leaf.Value = baseList[s - plainCount];
        }
      }
      // Every index whose low bits are this code's holds its leaf.
      uint32_t size = 1u << inner.width;
      for (uint32_t i = code >> inner.depth; i < size; i += 1u << (k - inner.depth))
        inner.entries[i] = leaf;

      // The next code of the same length, counting in bit-reversed form.
      uint32_t bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Tables whose prefix the next code no longer shares are finished.
      while (level > 0 && (code & ((1u << open[level].depth) - 1)) != open[level].prefix) --level;
    }
  }
  return dummyCodes != 0 && kmax != 1 ? kTableIncomplete : kTableComplete;
}

void FreeDecodeTable(TDecodeEntry* table) {
  while (table != nullptr) {
    TDecodeEntry* header = table - 1;
    TDecodeEntry* next = header->Next;
    delete[] header;
    table = next;
  }
}
