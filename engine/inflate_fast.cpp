// The fast loop of Inflate and its wide tables.
#include "engine/inflate_fast.h"

#include <cstring>

namespace {

// ===== Entries =====
//
// bits 0-5   bits the entry consumes: the code and its extra bits (a link:
//            the root width)
// bit 6      special: end of block, link or invalid code
// bit 7      literal (literal/length table only)
// bits 8-11  the code's own length, where its extra bits start (a link: the
//            width of its sub-table)
// bits 12-15 the furthest bit, from the code's start, that the block's own
//            tables ask for while resolving the code
// bits 16-31 literal, base of a length or distance, or for a special entry 0
//            (invalid), 1 (end of block) or the index of a sub-table
//
// Bits 6 and 7 do not disturb a 64-bit shift by the entry: the count of a
// shift of 64 bits is taken modulo 64.
constexpr uint32_t kSpecial = 1u << 6;
constexpr uint32_t kLiteral = 1u << 7;
constexpr uint32_t kInvalid = kSpecial;
constexpr uint32_t kEndOfBlockValue = 1;
constexpr uint32_t kUnfilled = 0;  // no entry is 0: every one consumes bits or is special

inline uint32_t Consumed(uint32_t entry) { return entry & 63; }
inline uint32_t CodeLength(uint32_t entry) { return (entry >> 8) & 15; }
inline uint32_t Reach(uint32_t entry) { return (entry >> 12) & 15; }
inline uint32_t Payload(uint32_t entry) { return entry >> 16; }
inline bool IsLink(uint32_t entry) { return (entry & kSpecial) != 0 && Payload(entry) > 1; }

constexpr uint32_t kMaxCodeBits = 15;
inline uint32_t Mask(uint32_t n) { return (1u << n) - 1; }

// ===== Building =====

// How the block's own tables resolve a code that starts with `bits` (bit 0
// first, later bits 0): the leaf (null: an invalid code), the code's length,
// the furthest bit asked for, and `span`, how many of the bits decided the
// outcome (for a leaf its length; for an invalid code the end of the lookup
// that found it).
struct Resolution {
  const TDecodeEntry* leaf;
  uint32_t length;
  uint32_t reach;
  uint32_t span;
};

Resolution Resolve(const TDecodeEntry* root, uint32_t rootBits, uint32_t bits) {
  if (root == nullptr) return {nullptr, 0, 0, 0};  // no table: fails before any request
  uint32_t position = 0;
  uint32_t reach = rootBits;
  const TDecodeEntry* entry = root + (bits & Mask(rootBits));
  while (entry->Op > kOpLiteral) {
    if (entry->Op == kOpInvalid) return {nullptr, 0, reach, reach};
    position += entry->Bits;
    uint32_t width = uint32_t(entry->Op - kOpLiteral);
    if (position + width > reach) reach = position + width;
    entry = entry->Next + ((bits >> position) & Mask(width));
  }
  uint32_t length = position + entry->Bits;
  return {entry, length, reach, length};
}

// The entry of a resolved code, `skipped` of its bits already taken by a root link.
uint32_t LeafEntry(const Resolution& r, uint32_t skipped) {
  if (r.leaf == nullptr) return kInvalid;
  uint32_t length = r.length - skipped;
  uint32_t common = length << 8 | r.reach << 12;
  uint8_t op = r.leaf->Op;
  if (op == kOpLiteral) return kLiteral | length | common | uint32_t(r.leaf->Value) << 16;
  if (op == kOpEndOfBlock) return kSpecial | length | common | kEndOfBlockValue << 16;
  return (length + op) | common | uint32_t(r.leaf->Value) << 16;  // a base and `op` extra bits
}

// Fills one wide table: a root of `width` bits, and for each root slot whose
// codes are longer a sub-table as wide as its longest code needs. False when
// the sub-tables do not fit `capacity`.
bool BuildTable(const TDecodeEntry* root, uint32_t rootBits, uint32_t width, uint32_t* table,
                uint32_t capacity) {
  uint32_t size = 1u << width;
  std::memset(table, 0, size * sizeof *table);
  uint32_t next = size;
  for (uint32_t slot = 0; slot < size; ++slot) {
    if (table[slot] != kUnfilled) continue;
    Resolution r = Resolve(root, rootBits, slot);
    if (r.reach > kMaxCodeBits) return false;  // beyond the reach field
    if (r.span <= width) {
      // Decided within the root: the same entry for every slot that shares
      // the code's bits.
      uint32_t entry = LeafEntry(r, 0);
      uint32_t step = r.span == 0 ? 1 : 1u << r.span;
      for (uint32_t i = slot; i < size; i += step) table[i] = entry;
      continue;
    }
    // Longer codes: find the widest of them under this slot.
    uint32_t longest = width + 1;
    for (uint32_t high = 0; high < (1u << (kMaxCodeBits - width)); ++high) {
      Resolution longer = Resolve(root, rootBits, slot | high << width);
      if (longer.reach > kMaxCodeBits) return false;
      if (longer.span > longest) longest = longer.span;
    }
    uint32_t subWidth = longest - width;
    if (longest > kMaxCodeBits || (1u << subWidth) > capacity - next) return false;
    table[slot] = kSpecial | width | subWidth << 8 | next << 16;
    for (uint32_t high = 0; high < (1u << subWidth); ++high)
      table[next + high] = LeafEntry(Resolve(root, rootBits, slot | high << width), width);
    next += 1u << subWidth;
  }
  return true;
}

// ===== The loop =====

// A turn: a refill, then up to three literal codes, or one or two literals
// and a match (whose second refill makes room for its 48 bits at most). Two
// refills read up to 8 + 7 input bytes; a turn writes 2 + 258 bytes at most,
// and a match copy may store 8 bytes past its end that it then puts back.
constexpr int32_t kTurnInputBytes = 8 + 7;
constexpr uint32_t kTurnOutputBytes = 2 + 258 + 8;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // byte 0 lowest: the accumulator order on our (x86) targets
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Copies a match whose source `distance` bytes back lies within the window
// before the destination. From 8 bytes away, in 8-byte chunks: each chunk's
// source is already final; the last chunk may run up to 7 bytes past the
// match, and those bytes (the oldest of the window, still to be read by far
// matches) are put back after it.
inline void CopyBehind(uint8_t* dst, uint32_t distance, uint32_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= 8) {
    uint64_t after = Load64(dst + length);
    uint32_t i = 0;
    do {
      Store64(dst + i, Load64(src + i));
      i += 8;
    } while (i < length);
    Store64(dst + length, after);
  } else if (distance == 1) {
    std::memset(dst, *src, length);
  } else {
    // The bytes repeat with a period shorter than a chunk.
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// Copies a match whose source starts after the destination: data from before
// the last wrap (or the zeros of a window not yet filled once), running to
// the window end and going on at index 0. At distance 32768 the source is
// the destination itself and nothing changes. Forwards from a source ahead,
// no byte is overwritten before it is read.
inline void CopyAhead(uint8_t* window, uint32_t slidePos, uint32_t from, uint32_t length) {
  uint32_t gap = from - slidePos;
  if (gap == 0) return;
  uint32_t toEnd = kSlideSize - from;
  if (gap >= 8 && toEnd >= length + 8) {
    uint8_t* dst = window + slidePos;
    const uint8_t* src = window + from;
    uint64_t after = Load64(dst + length);
    uint32_t i = 0;
    do {
      Store64(dst + i, Load64(src + i));
      i += 8;
    } while (i < length);
    Store64(dst + length, after);
    return;
  }
  if (toEnd >= length) {
    std::memmove(window + slidePos, window + from, length);
    return;
  }
  std::memmove(window + slidePos, window + from, toEnd);
  // The rest from index 0, which lies before the destination.
  CopyBehind(window + slidePos + toEnd, slidePos + toEnd, length - toEnd);
}

// The bit input of the loop: a 64-bit accumulator refilled 8 bytes at a time.
// It holds more bits than the engine's byte-at-a-time rule would have
// fetched. That rule holds, at any moment, the fewest whole bytes past its
// count on entry that cover every request so far; `slack` is the bits held
// minus the bits that the furthest request so far asked for beyond the
// consumed ones. Consuming leaves it unchanged, a refill adds its bits, a
// lookup lowers it to what the code's reach leaves.
struct FastInput {
  uint64_t buf;
  uint32_t count;
  const uint8_t* in;
  int32_t slack;

  void Refill() {
    buf |= Load64(in) << count;
    uint32_t bytes = (63 - count) >> 3;
    in += bytes;
    slack += int32_t(bytes * 8);
    count |= 56;
  }
  // The entry of the next code in `table` (root of `rootBits`), sub-table
  // links followed; its reach taken into account.
  template <uint32_t kRootBits>
  uint32_t Lookup(const uint32_t* table) {
    uint32_t entry = table[buf & Mask(kRootBits)];
    uint32_t countAtCode = count;
    if (IsLink(entry)) {
      buf >>= kRootBits;
      count -= kRootBits;
      entry = table[Payload(entry) + (uint32_t(buf) & Mask(CodeLength(entry)))];
    }
    int32_t left = int32_t(countAtCode - Reach(entry));
    if (left < slack) slack = left;
    return entry;
  }
  // Takes a literal's bits; returns the literal.
  uint8_t TakeLiteral(uint32_t entry) {
    buf >>= Consumed(entry);
    count -= Consumed(entry);
    return uint8_t(Payload(entry));
  }
  // Takes the entry's bits; returns its payload plus its extra bits.
  uint32_t Take(uint32_t entry) {
    uint32_t n = Consumed(entry);
    uint32_t extra = uint32_t(buf & ((uint64_t(1) << n) - 1)) >> CodeLength(entry);
    buf >>= n;
    count -= n;
    return Payload(entry) + extra;
  }
};

}  // namespace

void FastCodeTables::Build(const TDecodeEntry* litRoot, int32_t litBits,
                           const TDecodeEntry* distRoot, int32_t distBits) {
  ready_ = litRoot != nullptr &&
           BuildTable(litRoot, uint32_t(litBits), kLitRootBits, lit_, kLitCapacity) &&
           BuildTable(distRoot, uint32_t(distBits), kDistRootBits, dist_, kDistCapacity);
}

bool FastCodesCanRun(const LocalState& s) {
  return s.inLast - s.inPos >= kTurnInputBytes - 1 && s.slidePos <= kSlideSize - kTurnOutputBytes;
}

InflateStep FastCodes(LocalState& s, const FastCodeTables& tables) {
  constexpr uint32_t kLitBits = FastCodeTables::kLitRootBits;
  constexpr uint32_t kDistBits = FastCodeTables::kDistRootBits;
  const uint32_t* const lit = tables.Lit();
  const uint32_t* const dist = tables.Dist();
  const uint8_t* const inStart = InBuf + s.inPos;
  const uint8_t* const lastTurn = InBuf + s.inLast - (kTurnInputBytes - 1);
  const uint32_t ruleStart = s.bitCount;
  FastInput bits{s.bitBuf, s.bitCount, inStart, int32_t(s.bitCount)};
  uint8_t* const window = s.slide;
  uint32_t pos = s.slidePos;
  InflateStep step = InflateStep::NextCode;

  while (bits.in <= lastTurn && pos <= kSlideSize - kTurnOutputBytes) {
    bits.Refill();
    uint32_t entry = bits.Lookup<kLitBits>(lit);
    if (entry & kLiteral) {
      window[pos++] = bits.TakeLiteral(entry);
      entry = bits.Lookup<kLitBits>(lit);
      if (entry & kLiteral) {
        window[pos++] = bits.TakeLiteral(entry);
        entry = bits.Lookup<kLitBits>(lit);
        if (entry & kLiteral) {
          window[pos++] = bits.TakeLiteral(entry);
          continue;
        }
      }
      bits.Refill();  // the extra bits and the distance of a match
    }
    if (entry & kSpecial) {
      if (Payload(entry) == kEndOfBlockValue) {
        bits.Take(entry);
        step = InflateStep::EndOfBlock;
      } else {
        step = InflateStep::InvalidCode;
      }
      break;
    }
    uint32_t length = bits.Take(entry);
    entry = bits.Lookup<kDistBits>(dist);
    if (entry & kSpecial) {
      step = InflateStep::InvalidCode;
      break;
    }
    uint32_t distance = bits.Take(entry);
    if (distance <= pos)
      CopyBehind(window + pos, distance, length);
    else
      CopyAhead(window, pos, pos + kSlideSize - distance, length);
    pos += length;
  }

  // Back to the engine's rule: the bits it would have fetched, the bytes it
  // would not have taken yet.
  int32_t loaded = int32_t(bits.in - inStart);
  int32_t used = int32_t(ruleStart) + 8 * loaded - int32_t(bits.count);
  int32_t lack = int32_t(bits.count) - bits.slack;
  if (lack < 0) lack = 0;  // extra bits are asked for just as they are consumed
  int32_t beyond = used + lack - int32_t(ruleStart);
  int32_t ruleBytes = beyond > 0 ? (beyond + 7) >> 3 : 0;
  uint32_t ruleCount = uint32_t(int32_t(ruleStart) + 8 * ruleBytes - used);
  s.inPos += ruleBytes;
  s.bitCount = ruleCount;
  s.bitBuf = uint32_t(bits.buf & ((uint64_t(1) << ruleCount) - 1));
  s.slidePos = pos;
  return step;
}
