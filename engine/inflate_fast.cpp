// The fast loop of Inflate and its wide tables.
#include "engine/inflate_fast.h"

#include <cpuid.h>

#include <cstring>

#include "engine/deflate_format.h"
#include "engine/window_copy.h"

namespace {

// ===== Entries =====
//
// bits 0-5   bits the entry consumes: the code and its extra bits (a link:
//            the root width)
// bit 6      special: end of block, link or invalid code
// bit 7      literal (literal/length table only)
// bits 8-11  the code's own length, where its extra bits start (a link: the
//            width of its sub-table)
// bits 16-31 literal, base of a length or distance, or for a special entry 0
//            (invalid), 1 (end of block) or the index of a sub-table
//
// Bits 6 and 7 do not disturb a shift by the entry: the count of a shift of
// 64 bits is taken modulo 64, of 32 bits modulo 32 (no entry consumes 32
// bits or more).
constexpr uint32_t kSpecial = 1u << 6;
constexpr uint32_t kLiteral = 1u << 7;
constexpr uint32_t kInvalid = kSpecial;
constexpr uint32_t kEndOfBlockValue = 1;
constexpr uint32_t kUnfilled = 0;  // no entry is 0: every one consumes bits or is special

inline uint32_t Consumed(uint32_t entry) { return entry & 63; }
inline uint32_t CodeLength(uint32_t entry) { return (entry >> 8) & 15; }
inline uint32_t Payload(uint32_t entry) { return entry >> 16; }
inline bool IsLink(uint32_t entry) { return (entry & kSpecial) != 0 && Payload(entry) > 1; }

inline uint32_t Mask(uint32_t n) { return (1u << n) - 1; }

// ===== Building =====

// How the block's own tables resolve a code that starts with `bits` (bit 0
// first, later bits 0): the leaf (null: an invalid code), the code's length,
// and `span`, how many of the bits decided the outcome (for a leaf its
// length; for an invalid code the end of the lookup that found it).
struct TResolution {
  const TDecodeEntry* leaf;
  uint32_t length;
  uint32_t span;
};

TResolution Resolve(const TDecodeEntry* root, uint32_t rootBits, uint32_t bits) {
  if (root == nullptr) return {nullptr, 0, 0};  // no table: every code is invalid
  uint32_t position = 0;
  uint32_t reach = rootBits;
  const TDecodeEntry* entry = root + (bits & Mask(rootBits));
  while (entry->Op > kOpLiteral) {
    if (entry->Op == kOpInvalid) return {nullptr, 0, reach};
    position += entry->Bits;
    uint32_t width = uint32_t(entry->Op - kOpLiteral);
    if (position + width > reach) reach = position + width;
    entry = entry->Next + ((bits >> position) & Mask(width));
  }
  uint32_t length = position + entry->Bits;
  return {entry, length, length};
}

// The entry of a code's leaf and its whole length (in a sub-table too).
uint32_t LeafEntry(const TDecodeEntry* leaf, uint32_t length) {
  if (leaf == nullptr) return kInvalid;
  uint32_t common = length << 8;
  uint8_t op = leaf->Op;
  if (op == kOpLiteral) return kLiteral | length | common | uint32_t(leaf->Value) << 16;
  if (op == kOpEndOfBlock) return kSpecial | length | common | kEndOfBlockValue << 16;
  return (length + op) | common | uint32_t(leaf->Value) << 16;  // a base and `op` extra bits
}
uint32_t LeafEntry(const TResolution& r) { return LeafEntry(r.leaf, r.length); }

// Fills table[slot] of a root of `width` bits: the code's entry when the
// slot's bits decide it, else a link to a sub-table placed at `next`, as wide
// as the longest code under the slot needs. False when it does not fit
// `capacity`.
bool FillSlot(const TDecodeEntry* root, uint32_t rootBits, uint32_t width, uint32_t slot,
              uint32_t* table, uint32_t& next, uint32_t capacity) {
  TResolution r = Resolve(root, rootBits, slot);
  if (r.span <= width) {
    table[slot] = LeafEntry(r);
    return true;
  }
  // Each longer code once, over every pattern of the bits above the root (a
  // code decided by its first bits fills every pattern that shares them).
  static_assert(TFastCodeTables::kLitRootBits >= 8 && TFastCodeTables::kDistRootBits >= 8,
                "the patterns above a root fit `sub`");
  uint32_t sub[1u << (kMaxCodeBits - 8)];
  uint32_t patterns = 1u << (kMaxCodeBits - width);
  std::memset(sub, 0, patterns * sizeof *sub);
  uint32_t longest = width + 1;
  for (uint32_t high = 0; high < patterns; ++high) {
    if (sub[high] != kUnfilled) continue;
    TResolution longer = Resolve(root, rootBits, slot | high << width);
    if (longer.span > kMaxCodeBits) return false;
    if (longer.span > longest) longest = longer.span;
    uint32_t entry = LeafEntry(longer);
    uint32_t step = 1u << (longer.span - width);
    for (uint32_t i = high; i < patterns; i += step) sub[i] = entry;
  }
  uint32_t subWidth = longest - width;
  if ((1u << subWidth) > capacity - next) return false;
  table[slot] = kSpecial | width | subWidth << 8 | next << 16;
  std::memcpy(table + next, sub, (1u << subWidth) * sizeof *sub);
  next += 1u << subWidth;
  return true;
}

// Fills one wide table: a root of `width` bits and the sub-tables of its
// long codes. When the block's own root is no wider, each of its entries
// stands for the wide slots that share its bits: a leaf or an invalid entry
// is copied to them, a link has each of them resolved.
bool BuildTable(const TDecodeEntry* root, uint32_t rootBits, uint32_t width, uint32_t* table,
                uint32_t capacity) {
  uint32_t size = 1u << width;
  uint32_t next = size;
  if (root == nullptr) {
    for (uint32_t slot = 0; slot < size; ++slot) table[slot] = kInvalid;  // no code at all
    return true;
  }
  if (rootBits > width) {
    for (uint32_t slot = 0; slot < size; ++slot)
      if (!FillSlot(root, rootBits, width, slot, table, next, capacity)) return false;
    return true;
  }
  uint32_t rootSize = 1u << rootBits;
  for (uint32_t index = 0; index < rootSize; ++index) {
    const TDecodeEntry& e = root[index];
    if (e.Op > kOpLiteral && e.Op != kOpInvalid) {
      for (uint32_t slot = index; slot < size; slot += rootSize)
        if (!FillSlot(root, rootBits, width, slot, table, next, capacity)) return false;
      continue;
    }
    uint32_t entry = e.Op == kOpInvalid ? kInvalid : LeafEntry(&e, e.Bits);
    for (uint32_t slot = index; slot < size; slot += rootSize) table[slot] = entry;
  }
  return true;
}

// ===== The loop =====

// A turn of the 64-bit loop: a refill, then up to three literal codes, or
// one or two literals and a match (whose length the bits left hold, and
// whose second refill, after the length, makes room for the distance's 28
// bits at most). Of the 32-bit loop: a refill before each of up to two
// literal codes, or before a literal and a match, which refills twice more
// (after its length and, for a long distance, in it). The refills of a turn
// read up to 8 + 7 input bytes (64 bits) or 3 + 3 + 3 + 4 (32 bits); those
// of a lone code up to 8, or 3 + 3 + 4. A turn writes 2 + 258 bytes at most,
// and a match copy may store 15 bytes past its end that it then puts back
// (16 are read and written).
template <class TWord>
constexpr int32_t kTurnInputBytes = sizeof(TWord) == 8 ? 8 + 7 : 3 + 3 + 3 + 4;
template <class TWord>
constexpr int32_t kCodeInputBytes = sizeof(TWord) == 8 ? 8 : 3 + 3 + 4;
constexpr uint32_t kCopyOverrun = 16;
constexpr uint32_t kTurnOutputBytes = 2 + 258 + kCopyOverrun;

template <class TWord>
inline TWord Load(const uint8_t* p) {
  TWord v;
  std::memcpy(&v, p, sizeof v);
  return v;  // byte 0 lowest: the accumulator order on our (x86) targets
}
inline uint64_t Load64(const uint8_t* p) { return Load<uint64_t>(p); }
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// The match copy's unit: 16 bytes, one load or store in a vector register
// where the code is compiled with SSE2 (every x86-64 processor, and the
// 32-bit loop's SSE2 form on i686), four of 4 bytes otherwise.
struct TChunk {
  uint64_t low, high;
};
constexpr uint32_t kChunkBytes = sizeof(TChunk);
static_assert(kChunkBytes == kCopyOverrun, "the put-back chunk is the room left after a match");
inline TChunk LoadChunk(const uint8_t* p) {
  TChunk v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreChunk(uint8_t* p, TChunk v) { std::memcpy(p, &v, sizeof v); }

// Copies a match a chunk at a time: one chunk for the common short match,
// more for a longer one. The last chunk may run up to 15 bytes past the
// match; the 16 bytes after it (the oldest of the window, still to be read
// by far matches) are read first and put back, one chunk each way. The
// source lies 16 bytes or more from the destination: before it, each chunk
// reads bytes already final; after it (data from before the last wrap), no
// chunk reads a byte already written. Neither runs past the window end, the
// 16 bytes included.
inline void CopyChunked(uint8_t* dst, const uint8_t* src, uint32_t length) {
  const TChunk after = LoadChunk(dst + length);
  StoreChunk(dst, LoadChunk(src));
  for (uint32_t i = kChunkBytes; i < length; i += kChunkBytes)
    StoreChunk(dst + i, LoadChunk(src + i));
  StoreChunk(dst + length, after);
}

// A match whose source lies less than a chunk before the destination: the
// bytes repeat with a period shorter than a chunk. From 8 bytes back, whole
// 8-byte words each read bytes already final; no byte past the match is
// written.
inline void CopyNear(uint8_t* dst, uint32_t distance, uint32_t length) {
  const uint8_t* src = dst - distance;
  if (distance == 1) {
    std::memset(dst, *src, length);
    return;
  }
  uint32_t i = 0;
  if (distance >= 8)
    for (; i + 8 <= length; i += 8) Store64(dst + i, Load64(src + i));
  for (; i < length; ++i) dst[i] = src[i];
}

// The matches CopyChunked does not take: a source close before the
// destination, or one after it (from before the last wrap, or the zeros of a
// window not yet filled once) that is close to it or runs past the window
// end and goes on at index 0. At distance 32768 the source is the
// destination itself and nothing changes. Forwards from a source ahead, no
// byte is overwritten before it is read (memmove's result).
void CopyOther(uint8_t* window, uint32_t slidePos, uint32_t distance, uint32_t length) {
  if (distance <= slidePos) {
    CopyNear(window + slidePos, distance, length);
    return;
  }
  uint32_t from = slidePos + kSlideSize - distance;
  if (from == slidePos) return;
  uint32_t toEnd = kSlideSize - from;
  if (toEnd >= length) {
    std::memmove(window + slidePos, window + from, length);
    return;
  }
  std::memmove(window + slidePos, window + from, toEnd);
  // The rest from index 0, which lies before the destination.
  uint8_t* dst = window + slidePos + toEnd;
  uint32_t rest = length - toEnd;
  uint32_t restDistance = slidePos + toEnd;
  if (restDistance >= kChunkBytes)
    CopyChunked(dst, window, rest);
  else
    CopyNear(dst, restDistance, rest);
}

// Copies a match of `length` bytes from `distance` back; the window has room
// for it and the chunks' overrun after the destination.
inline void CopyMatchFast(uint8_t* window, uint32_t slidePos, uint32_t distance, uint32_t length) {
  uint32_t from = (slidePos - distance) & (kSlideSize - 1);
  // 16 <= distance <= 32752: the source a chunk or more from the
  // destination, before or after it; and a source after it ends before the
  // window end.
  if (distance - kChunkBytes <= kSlideSize - 2 * kChunkBytes &&
      from + length + kCopyOverrun <= kSlideSize)
    CopyChunked(window + slidePos, window + from, length);
  else
    CopyOther(window, slidePos, distance, length);
}

// The bit input of the loop: an accumulator of TWord, 64 or 32 bits, refilled
// a word at a time with the whole bytes that fit. A refill leaves at least
// kRefilledBits in it: 56 or 24.
template <class TWord>
struct TFastInput {
  static constexpr uint32_t kBits = 8 * sizeof(TWord);
  static constexpr uint32_t kRefilledBits = kBits - 8;

  TWord buf;
  uint32_t count;
  const uint8_t* in;

  void Refill() {
    buf |= Load<TWord>(in) << count;
    in += (kBits - 1 - count) >> 3;
    count |= kRefilledBits;
  }
  // The entry of the next code in `table` (root of `rootBits`), a sub-table
  // link followed; nothing is consumed yet. A literal never is a link: the
  // literal/length table tests for it first.
  template <uint32_t kRootBits, bool kLiteralFirst>
  uint32_t Lookup(const uint32_t* table) const {
    uint32_t entry = table[uint32_t(buf) & Mask(kRootBits)];
    if ((!kLiteralFirst || !(entry & kLiteral)) && IsLink(entry))
      entry = table[Payload(entry) + (uint32_t(buf >> kRootBits) & Mask(CodeLength(entry)))];
    return entry;
  }
  // Refills, then the entry of the next code as Lookup gives it; its root
  // slot is read with the bits held before the refill when they are enough
  // for the root, so that the load need not wait for the refill.
  template <uint32_t kRootBits>
  uint32_t RefillAndLookup(const uint32_t* table) {
    uint32_t entry = table[uint32_t(buf) & Mask(kRootBits)];
    const bool enough = count >= kRootBits;
    Refill();
    if (!enough) entry = table[uint32_t(buf) & Mask(kRootBits)];
    if (!(entry & kLiteral) && IsLink(entry))
      entry = table[Payload(entry) + (uint32_t(buf >> kRootBits) & Mask(CodeLength(entry)))];
    return entry;
  }
  // Takes a literal's bits; returns the literal.
  uint8_t TakeLiteral(uint32_t entry) {
    buf >>= Consumed(entry);
    count -= Consumed(entry);
    return uint8_t(Payload(entry));
  }
  // Takes the entry's bits, which the accumulator holds; returns its payload
  // plus its extra bits.
  uint32_t Take(uint32_t entry) {
    uint32_t n = Consumed(entry);
    uint32_t extra = uint32_t(buf & ((TWord(1) << n) - 1)) >> CodeLength(entry);
    buf >>= n;
    count -= n;
    return Payload(entry) + extra;
  }
  // The same for a code whose extra bits may not all be held yet (a
  // distance in a 32-bit accumulator: up to 15 + 13 bits): the code, a
  // refill, then its extra bits.
  uint32_t TakeAfterRefill(uint32_t entry) {
    if (Consumed(entry) <= count) return Take(entry);
    uint32_t codeBits = CodeLength(entry);
    buf >>= codeBits;
    count -= codeBits;
    Refill();
    uint32_t extraBits = Consumed(entry) - codeBits;
    uint32_t extra = uint32_t(buf) & Mask(extraBits);
    buf >>= extraBits;
    count -= extraBits;
    return Payload(entry) + extra;
  }
};

}  // namespace

void TFastCodeTables::Build(const TDecodeEntry* litRoot, int32_t litBits,
                            const TDecodeEntry* distRoot, int32_t distBits) {
  ready_ = litRoot != nullptr &&
           BuildTable(litRoot, uint32_t(litBits), kLitRootBits, lit_, kLitCapacity) &&
           BuildTable(distRoot, uint32_t(distBits), kDistRootBits, dist_, kDistCapacity);
}

namespace {

// A match that reaches the window end, which is flushed on the way: the
// position after it (where a failed flush left it) and whether every write
// succeeded. Out of line and taking the position by value, so that the
// loop's position never needs an address and stays in a register.
struct TCopied {
  uint32_t pos;
  bool written;
};
[[gnu::noinline]] TCopied CopyMatchAcrossEnd(uint8_t* window, uint32_t pos, uint32_t distance,
                                             uint32_t length) {
  bool written = CopyMatch(window, pos, pos - distance, length);
  return {pos, written};
}

// What follows a literal/length entry that is no literal: the end of the
// block (its code taken), an invalid code, or a match, whose length and
// distance it takes (NextCode). The accumulator holds enough for the length
// (20 bits at most); kRefillAfterLength (and a 32-bit accumulator always)
// refills after it, reading the distance's root slot with the bits held
// before, else it holds kRefilledBits, enough for a whole match in 64 bits.
// A 32-bit one is refilled again, for a long distance code with many extra
// bits, inside the distance.
template <class TWord, bool kRefillAfterLength = false>
inline TInflateStep TakeMatch(TFastInput<TWord>& bits, uint32_t entry, const uint32_t* dist,
                              uint32_t& length, uint32_t& distance) {
  if (entry & kSpecial) {
    if (Payload(entry) != kEndOfBlockValue) return TInflateStep::InvalidCode;
    bits.Take(entry);
    return TInflateStep::EndOfBlock;
  }
  length = bits.Take(entry);
  constexpr bool kNarrow = TFastInput<TWord>::kRefilledBits < 48;
  if (kNarrow || kRefillAfterLength)
    entry = bits.template RefillAndLookup<TFastCodeTables::kDistRootBits>(dist);
  else
    entry = bits.template Lookup<TFastCodeTables::kDistRootBits, false>(dist);
  if (entry & kSpecial) return TInflateStep::InvalidCode;
  distance = kNarrow ? bits.TakeAfterRefill(entry) : bits.Take(entry);
  return TInflateStep::NextCode;
}

// The loop with an accumulator of TWord; compiled for every processor
// (FastCodesPlain) and for those with the extensions that speed it up: on
// x86-64 the 64-bit one with BMI2 (FastCodesBmi2), on i686 the 32-bit one
// with SSE2, and with SSE2 and BMI2 (FastCodesNarrowSse2, FastCodesNarrowBmi2).
template <class TWord>
[[gnu::always_inline]] inline TInflateStep FastCodesWith(TLocalState& s,
                                                         const TFastCodeTables& tables) {
  constexpr uint32_t kLitBits = TFastCodeTables::kLitRootBits;
  constexpr bool kWide = sizeof(TWord) == 8;
  const uint32_t* const lit = tables.Lit();
  const uint32_t* const dist = tables.Dist();
  const uint8_t* const inStart = InBuf + s.bits.inPos;
  const uint8_t* const lastTurn = InBuf + s.bits.inLast - (kTurnInputBytes<TWord> - 1);
  const uint8_t* const lastLoad = InBuf + s.bits.inLast - (kCodeInputBytes<TWord> - 1);
  TFastInput<TWord> bits{s.bits.bitBuf, s.bits.bitCount, inStart};
  uint8_t* const window = s.slide;
  uint32_t pos = s.slidePos;
  TInflateStep step = TInflateStep::NextCode;

  for (;;) {
    if (bits.in <= lastTurn && pos <= kSlideSize - kTurnOutputBytes) {
      uint32_t entry = bits.template RefillAndLookup<kLitBits>(lit);
      uint32_t length, distance;
      if (entry & kLiteral) {
        window[pos++] = bits.TakeLiteral(entry);
        entry = kWide ? bits.template Lookup<kLitBits, true>(lit)
                      : bits.template RefillAndLookup<kLitBits>(lit);
        if (entry & kLiteral) {
          window[pos++] = bits.TakeLiteral(entry);
          if (!kWide) continue;
          entry = bits.template Lookup<kLitBits, true>(lit);
          if (entry & kLiteral) {
            window[pos++] = bits.TakeLiteral(entry);
            continue;
          }
        }
        // The length: at most 20 bits, which two literal codes leave of a
        // refill; the refill for the distance follows it.
        step = TakeMatch<TWord, kWide>(bits, entry, dist, length, distance);
      } else {
        step = TakeMatch(bits, entry, dist, length, distance);
      }
      if (step != TInflateStep::NextCode) break;
      CopyMatchFast(window, pos, distance, length);
      pos += length;
    } else if (bits.in <= lastLoad) {
      // One code per load, near the end of the input buffer or of the
      // window: a literal may fill the window, a match may run past its end.
      bits.Refill();
      uint32_t entry = bits.template Lookup<kLitBits, true>(lit);
      if (entry & kLiteral) {
        window[pos++] = bits.TakeLiteral(entry);
        if (pos == kSlideSize && !WrapWindow<kSlideSize>(pos)) {
          step = TInflateStep::WriteFailed;
          break;
        }
        continue;
      }
      uint32_t length, distance;
      step = TakeMatch(bits, entry, dist, length, distance);
      if (step != TInflateStep::NextCode) break;
      if (pos + length + kCopyOverrun <= kSlideSize) {
        CopyMatchFast(window, pos, distance, length);
        pos += length;
      } else {
        const TCopied copied = CopyMatchAcrossEnd(window, pos, distance, length);
        pos = copied.pos;
        if (!copied.written) {
          step = TInflateStep::WriteFailed;
          break;
        }
      }
    } else {
      break;  // the engine's own bit input takes the last bytes
    }
  }

  // The whole bytes not consumed go back to the input buffer, which still
  // holds them; the accumulator keeps the bits of a partly used byte.
  uint32_t unread = bits.count >> 3;
  s.bits.inPos = int32_t(bits.in - InBuf) - int32_t(unread);
  s.bits.bitCount = bits.count & 7;
  s.bits.bitBuf = uint32_t(bits.buf) & Mask(s.bits.bitCount);
  s.slidePos = pos;
  return step;
}

template <class TWord>
TInflateStep FastCodesPlain(TLocalState& s, const TFastCodeTables& tables) {
  return FastCodesWith<TWord>(s, tables);
}

constexpr unsigned kCpuid7Bmi2 = 1u << 8;  // leaf 7, EBX

bool CpuHasBmi2() {
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & kCpuid7Bmi2) != 0;
}

// Whether the loop may take its form with `extensions` (kFastLoopBmi2,
// kFastLoopSse2) where the processor has them: all of them, unless a test
// cleared some.
bool MayUse(uint32_t extensions) {
  return (TestSeams<TEngineSeams>().fastLoopExtensions & extensions) == extensions;
}

#if !defined(__i386__)
// BMI2's shifts take their count from any register and leave the flags
// alone, and BZHI keeps the low bits of a word in one instruction: the
// loop's variable shifts and masks each become one instruction.
[[gnu::target("bmi2")]] TInflateStep FastCodesBmi2(TLocalState& s,
                                                   const TFastCodeTables& tables) {
  return FastCodesWith<uint64_t>(s, tables);
}

// The 64-bit loop, with BMI2 where the processor has it.
TInflateStep FastCodesWide(TLocalState& s, const TFastCodeTables& tables) {
  static const bool bmi2 = CpuHasBmi2();
  return bmi2 && MayUse(kFastLoopBmi2) ? FastCodesBmi2(s, tables)
                                       : FastCodesPlain<uint64_t>(s, tables);
}
#else
// On i686 the 64-bit loop (its accumulator in two registers) only serves
// tests and measures: one form, which leaves the installer that much smaller.
TInflateStep FastCodesWide(TLocalState& s, const TFastCodeTables& tables) {
  return FastCodesPlain<uint64_t>(s, tables);
}
#endif

#if defined(__i386__)
// The 32-bit loop on i686 where the processor has SSE2, and BMI2 besides:
// with SSE2 the match copy moves each 16-byte chunk with one load and one
// store (four of each in 4-byte registers, the copy then a quarter of the
// loop's time); with BMI2 the shifts no longer all need the one register CL
// of the seven.
[[gnu::target("sse2"), gnu::noinline]] TInflateStep FastCodesNarrowSse2(
    TLocalState& s, const TFastCodeTables& tables) {
  return FastCodesWith<uint32_t>(s, tables);
}
[[gnu::target("sse2,bmi2"), gnu::noinline]] TInflateStep FastCodesNarrowBmi2(
    TLocalState& s, const TFastCodeTables& tables) {
  return FastCodesWith<uint32_t>(s, tables);
}

// The compiler takes the stack as aligned to 16 bytes for vector spills,
// and Windows keeps a 32-bit thread's stack aligned to 4 only: the entry
// realigns it before it calls the loop, which so keeps all seven registers
// (a loop that realigned the stack itself would give up EBP to its frame:
// 2-3 % of a whole extraction's time under Wine).
template <TInflateStep (*kLoop)(TLocalState&, const TFastCodeTables&)>
[[gnu::force_align_arg_pointer, gnu::noinline]] TInflateStep OnAlignedStack(TLocalState& s,
                                                             const TFastCodeTables& tables) {
  return kLoop(s, tables);
}

constexpr unsigned kCpuid1Sse2 = 1u << 26;  // leaf 1, EDX

bool CpuHasSse2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & kCpuid1Sse2) != 0;
}

TInflateStep FastCodesNarrow(TLocalState& s, const TFastCodeTables& tables) {
  static const bool sse2 = CpuHasSse2();
  static const bool bmi2 = sse2 && CpuHasBmi2();
  if (bmi2 && MayUse(kFastLoopSse2 | kFastLoopBmi2))
    return OnAlignedStack<FastCodesNarrowBmi2>(s, tables);
  if (sse2 && MayUse(kFastLoopSse2)) return OnAlignedStack<FastCodesNarrowSse2>(s, tables);
  return FastCodesPlain<uint32_t>(s, tables);
}
#else
// On x86-64, where the 32-bit loop only serves tests and measures, its one
// form (every x86-64 processor has SSE2).
TInflateStep FastCodesNarrow(TLocalState& s, const TFastCodeTables& tables) {
  return FastCodesPlain<uint32_t>(s, tables);
}
#endif

bool NarrowFastLoop() {
  const TFastLoop loop = TestSeams<TEngineSeams>().fastLoop;
  return loop == TFastLoop::Narrow || (loop == TFastLoop::Native && sizeof(void*) < 8);
}

}  // namespace

bool FastCodesCanRun(const TLocalState& s) {
  if (TestSeams<TEngineSeams>().fastLoop == TFastLoop::Off) return false;
  const int32_t need = NarrowFastLoop() ? kCodeInputBytes<uint32_t> : kCodeInputBytes<uint64_t>;
  return s.bits.inLast - s.bits.inPos >= need - 1;
}

TInflateStep FastCodes(TLocalState& s, const TFastCodeTables& tables) {
  return NarrowFastLoop() ? FastCodesNarrow(s, tables) : FastCodesWide(s, tables);
}
