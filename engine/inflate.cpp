// Inflate: the decoder of method 8, deflate streams (RFC 1951) of stored,
// fixed-code and dynamic-code blocks, over the engine's bit input and window.
#include <cstring>

#include "engine/decode_table.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"

namespace {

// ===== Constant lists, fixed by the deflate format =====

// The order in which a dynamic block sends its code-length code lengths.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Literal/length symbols 257-287: base length and extra bits. 286 and 287 are
// no codes of the format; extra 99 makes their table entries invalid codes.
constexpr uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,
                                      17, 19, 23, 27, 31, 35, 43, 51,  59,  67,  83,
                                      99, 115, 131, 163, 195, 227, 258, 0, 0};
constexpr uint16_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};

// Distance symbols 0-29: base distance and extra bits. A dynamic block may
// still give symbols 30 and 31 a length; their entries decode as invalid.
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,
                                    17,   25,   33,   49,   65,   97,    129,   193,
                                    257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577, 0,    0};
constexpr uint16_t kDistExtra[32] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,  4,
                                     4, 5, 5,  6,  6,  7,  7,  8,  8,  9,  9,
                                     10, 10, 11, 11, 12, 12, 13, 13, 99, 99};

// Root widths of the lookup tables: dynamic blocks, fixed blocks, code-length code.
constexpr int8_t LitLookupBits = 9;
constexpr int8_t DistLookupBits = 6;
constexpr int8_t kFixedLitLookupBits = 7;
constexpr int8_t kFixedDistLookupBits = 5;
constexpr int8_t kCodeLengthLookupBits = 7;

constexpr uint16_t kPlainLiteralLength = 257;  // literals 0-255 and end of block 256
constexpr uint16_t kMaxLengths = 320;          // HLIT + HDIST is at most 288 + 32

// One literal/length code, its extra bits, one distance code and its extra
// bits take at most 15 + 5 + 15 + 13 = 48 bits, and no lookup peeks more than
// 16 bits past the start of its code: 6 bytes at most. While the input
// buffer holds 8, a whole code is decoded without refill checks.
constexpr int32_t kFastInputBytes = 8;

// ===== Bit input and window position held in locals =====

// The hot loops work on copies of the accumulator, the input position and the
// window position, and hand them back to the engine state before anything
// else can look at them: each refill (which pumps messages) and every return.
// InLast changes only in a refill, so a copy of it serves in between.
struct LocalState {
  uint32_t bitBuf;
  uint32_t bitCount;
  int32_t inPos;
  int32_t inLast;
  uint32_t slidePos;
  uint8_t* slide;

  void Load() {
    bitBuf = BitBuf;
    bitCount = BitCount;
    inPos = InPos;
    inLast = InLast;
    slidePos = SlidePos;
    slide = Slide;
  }
  void Store() const {
    BitBuf = bitBuf;
    BitCount = uint8_t(bitCount);
    InPos = int16_t(inPos);
    SlidePos = uint16_t(slidePos);
  }
  // True when the input buffer holds kFastInputBytes or more.
  bool HoldsACode() const { return inLast - inPos >= kFastInputBytes - 1; }
};

// NeedBits/DumpBits over LocalState, fetching byte by byte exactly as
// NeedBits does, so that the bytes taken and the refills (with their message
// pumping and progress reports) fall where they would with the engine's own
// primitives. Unchecked skips the test for an empty buffer; it serves only
// while the buffer holds a code.
template <bool Checked>
class LocalBitInput {
 public:
  explicit LocalBitInput(LocalState& state) : s_(state) {}

  void Need(uint8_t n) {
    while (s_.bitCount < n) {
      if (Checked && s_.inPos > s_.inLast) Refill();
      s_.bitBuf |= uint32_t(InBuf[s_.inPos++]) << s_.bitCount;
      s_.bitCount += 8;
    }
  }
  uint32_t Peek() const { return s_.bitBuf; }
  void Dump(uint8_t n) {
    s_.bitBuf >>= n;
    s_.bitCount -= n;
  }

 private:
  void Refill() {
    s_.Store();
    FillInBuf();
    s_.Load();
  }
  LocalState& s_;
};

// Writes out a full window and starts it again; false when the write failed.
bool FlushFullWindow(uint32_t& slidePos) {
  if (!FlushOutput(uint16_t(kSlideSize))) return false;
  slidePos = 0;
  return true;
}

// ===== Codes: literals and matches =====

// Copies a match of `length` bytes from window index `from` (taken modulo
// the window size) to `slidePos`, in chunks that never cross the end of the
// window, so no byte needs a wrap test. No distance is checked against the
// output so far: before the window has filled once, a match reaching before
// the entry's first byte reads the zeros the window was cleared to.
bool CopyMatch(uint8_t* window, uint32_t& slidePos, uint32_t from, uint32_t length) {
  do {
    from &= kSlideSize - 1;
    uint32_t chunk = kSlideSize - (from > slidePos ? from : slidePos);
    if (chunk > length) chunk = length;
    length -= chunk;
    if (int32_t(slidePos - from) >= int32_t(chunk)) {
      // The source lies wholly before the destination.
      std::memcpy(window + slidePos, window + from, chunk);
      slidePos += chunk;
      from += chunk;
    } else {
      // Byte by byte, in ascending order: a distance shorter than the length
      // repeats bytes written by this very copy; a source after the
      // destination holds data from before the last wrap; at distance 32768
      // source and destination coincide.
      for (uint32_t i = 0; i < chunk; ++i) window[slidePos++] = window[from++];
    }
    if (slidePos == kSlideSize && !FlushFullWindow(slidePos)) return false;
  } while (length != 0);
  return true;
}

enum class Step { NextCode, EndOfBlock, InvalidCode, WriteFailed };

// Decodes one literal, match or end of block.
template <bool Checked>
Step DecodeStep(LocalState& s, const TDecodeEntry* lit, int32_t bl, const TDecodeEntry* dist,
                int32_t bd) {
  LocalBitInput<Checked> in(s);
  const TDecodeEntry* entry = DecodeSymbol<false>(lit, bl, in);
  if (entry == nullptr) return Step::InvalidCode;
  if (entry->Op == kOpLiteral) {
    s.slide[s.slidePos++] = uint8_t(entry->Value);
    if (s.slidePos == kSlideSize) {
      uint32_t slidePos = s.slidePos;
      if (!FlushFullWindow(slidePos)) return Step::WriteFailed;
      s.slidePos = slidePos;
    }
    return Step::NextCode;
  }
  if (entry->Op == kOpEndOfBlock) return Step::EndOfBlock;

  uint8_t extra = entry->Op;
  in.Need(extra);
  uint32_t length = entry->Value + (in.Peek() & MaskBits[extra]);
  in.Dump(extra);

  entry = DecodeSymbol<false>(dist, bd, in);
  if (entry == nullptr) return Step::InvalidCode;
  extra = entry->Op;
  in.Need(extra);
  uint32_t from = (s.slidePos - entry->Value - (in.Peek() & MaskBits[extra])) & 0xFFFF;
  in.Dump(extra);
  uint32_t slidePos = s.slidePos;
  bool written = CopyMatch(s.slide, slidePos, from, length);
  s.slidePos = slidePos;
  return written ? Step::NextCode : Step::WriteFailed;
}

// ===== Fast path: a 64-bit accumulator while the input buffer holds a load =====

// Room the fast path needs: 8 input bytes for one unaligned load, and 7 more
// for a second load in the same turn (a load takes at most 7 bytes).
constexpr int32_t kFastLoadBytes = 8;
constexpr int32_t kFastTurnBytes = kFastLoadBytes + 7;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // byte 0 lowest: the accumulator order on our (x86) targets
}

// Copies `length` bytes (at least kChunk) in chunks of kChunk from a source
// kChunk bytes or more away, the last chunk aligned on the end rather than
// running past it. A source before the destination: each chunk reads bytes
// already final. A source ahead: no chunk reads a byte this copy has written.
template <uint32_t kChunk>
inline void CopyChunks(uint8_t* dst, const uint8_t* src, uint32_t length) {
  uint8_t v[kChunk];
  uint32_t i = 0;
  do {
    std::memcpy(v, src + i, kChunk);
    std::memcpy(dst + i, v, kChunk);
    i += kChunk;
  } while (i + kChunk <= length);
  if (i != length) {
    std::memcpy(v, src + length - kChunk, kChunk);
    std::memcpy(dst + length - kChunk, v, kChunk);
  }
}

// Copies `length` (3 to 258) bytes from `distance` back, within the window
// and without wrap (the caller checked distance <= the output position and
// the room at the end). In whole chunks when the distance allows it: each
// chunk's source then lies wholly before it, already final. The last chunk is
// aligned on the match end rather than running past it, so no byte after the
// match changes (those are the oldest of the window, still to be read by far
// matches).
inline void CopyNear(uint8_t* dst, uint32_t distance, uint32_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= 8 && length >= 8) {
    CopyChunks<8>(dst, src, length);
  } else if (distance >= 4 && length >= 4) {
    CopyChunks<4>(dst, src, length);
  } else if (distance == 1) {
    std::memset(dst, *src, length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// Copies a match whose source starts after the output position: data from
// before the last wrap (or the zeros of a window not yet filled once), at
// distance 32768 the output position itself. The source runs to the window
// end and goes on at index 0. Copying forwards from a source ahead of the
// destination, no byte is overwritten before it is read (memmove's result).
inline void CopyWrapped(uint8_t* window, uint32_t slidePos, uint32_t from, uint32_t length) {
  uint32_t first = kSlideSize - from;
  if (first >= length) {
    if (from - slidePos >= 8 && length >= 8) {
      CopyChunks<8>(window + slidePos, window + from, length);
    } else {
      std::memmove(window + slidePos, window + from, length);
    }
    return;
  }
  std::memmove(window + slidePos, window + from, first);
  slidePos += first;
  length -= first;
  // Now from index 0, which lies before the output position.
  CopyNear(window + slidePos, slidePos, length);
}

// The fast loop keeps more bits than the byte-at-a-time rule would have
// fetched. That rule holds, at any moment, the fewest whole bytes past its
// starting count that cover every request so far: so it is enough to keep
// `reach`, the furthest bit any request asked for (counted from the entry
// into the loop, as `used` counts the bits consumed), one maximum per request
// and off the chain of table loads. On leaving, the rule's count is rebuilt
// from it and the bytes held beyond it go back to the input buffer, so the
// engine state is exactly what NeedBits would have left.
struct FastBits {
  uint64_t buf;
  uint32_t count;      // bits held in buf
  int32_t inPos;
  uint32_t ruleStart;  // the rule's count on entry
  uint32_t used = 0;
  uint32_t reach = ruleStart;

  void Refill() {
    buf |= Load64(InBuf + inPos) << count;
    inPos += int32_t((63 - count) >> 3);
    count |= 56;
  }
  void Need(uint32_t n) {
    uint32_t upTo = used + n;
    reach = upTo > reach ? upTo : reach;
  }
  void Dump(uint32_t n) {
    buf >>= n;
    count -= n;
    used += n;
  }
  uint32_t Peek(uint32_t n) const { return uint32_t(buf) & ((1u << n) - 1); }
  // What the rule's BitCount would be now. Extra bits are consumed right
  // where they are requested, so their requests reach no further than `used`
  // and are left out of `reach` above: the maximum with `used` stands for them.
  uint32_t RuleCount() const {
    uint32_t furthest = reach > used ? reach : used;
    return ruleStart + ((furthest - ruleStart + 7) & ~7u) - used;
  }
};

// ===== Packed tables: the decode tables copied into 32-bit entries =====

// The fast loop's copy of a block's decode tables: one array of 32-bit
// entries, Bits in bits 0-7 (so the entry itself serves as the shift
// count), Op in bits 8-15, and in bits 16-31 the Value of a leaf or, for a
// link, the index of its sub-table in the same array. One load per lookup
// instead of three fields behind a pointer. The capacity holds every table a
// 9-bit literal/length or a 6-bit distance root gives in practice; a
// degenerate incomplete distance code can make a root of up to 15 bits, and
// such a block keeps the tables' own lookup on the slow path.
class PackedTable {
 public:
  static constexpr uint32_t kCapacity = 2048;

  // Copies the root of `width` bits and its sub-tables; false when they do
  // not fit. A code with no table at all (every length 0) packs as one
  // invalid entry of width 0, as its lookup fails before taking any bit.
  bool Pack(const TDecodeEntry* root, uint32_t width) {
    used_ = 0;
    if (root != nullptr) return PackTable(root, width) >= 0;
    entries_[0] = uint32_t(kOpInvalid) << 8;
    return true;
  }
  const uint32_t* Entries() const { return entries_; }

  static uint32_t Op(uint32_t entry) { return (entry >> 8) & 0xFF; }
  static uint32_t Bits(uint32_t entry) { return entry & 0xFF; }
  static uint32_t Value(uint32_t entry) { return entry >> 16; }

 private:
  // Places one table and, depth first, the sub-tables it links to; returns
  // its index, or -1 when the capacity runs out.
  int32_t PackTable(const TDecodeEntry* table, uint32_t width) {
    uint32_t size = 1u << width;
    if (size > kCapacity - used_) return -1;
    uint32_t start = used_;
    used_ += size;
    for (uint32_t i = 0; i < size; ++i) {
      const TDecodeEntry& e = table[i];
      uint32_t value = e.Value;
      if (e.Op > kOpLiteral && e.Op != kOpInvalid) {
        int32_t sub = PackTable(e.Next, uint32_t(e.Op - kOpLiteral));
        if (sub < 0) return -1;
        value = uint32_t(sub);
      }
      entries_[start + i] = uint32_t(e.Bits) | uint32_t(e.Op) << 8 | value << 16;
    }
    return int32_t(start);
  }

  uint32_t entries_[kCapacity];
  uint32_t used_ = 0;
};

// Both codes of a block packed for the fast loop; not ready when the
// literal/length code has no table or either code does not fit, and the
// block then keeps to the slow path.
struct PackedCodes {
  PackedTable lit;
  PackedTable dist;
  uint32_t litBits = 0;
  uint32_t distBits = 0;
  bool ready = false;

  void Pack(const TDecodeEntry* litRoot, int32_t bl, const TDecodeEntry* distRoot, int32_t bd) {
    litBits = uint32_t(bl);
    distBits = distRoot != nullptr ? uint32_t(bd) : 0;
    ready = litRoot != nullptr && lit.Pack(litRoot, litBits) && dist.Pack(distRoot, distBits);
  }
};

// One table lookup on FastBits, with the requests DecodeSymbol would make.
// Returns the leaf's packed entry, or 0 for an invalid code (a leaf has a
// nonzero Op or Bits: no code is 0 bits long).
inline uint32_t FastDecode(const uint32_t* table, uint32_t lookupBits, FastBits& in) {
  in.Need(lookupBits);
  uint32_t entry = table[in.Peek(lookupBits)];
  while (PackedTable::Op(entry) > kOpLiteral) {
    if (PackedTable::Op(entry) == kOpInvalid) return 0;
    in.Dump(PackedTable::Bits(entry));
    uint32_t width = PackedTable::Op(entry) - kOpLiteral;
    in.Need(width);
    entry = table[PackedTable::Value(entry) + in.Peek(width)];
  }
  in.Dump(PackedTable::Bits(entry));
  return entry;
}

// Stores one literal; false when it filled the window and the flush failed.
inline bool PutLiteral(uint8_t* window, uint32_t& slidePos, uint32_t entry) {
  window[slidePos++] = uint8_t(PackedTable::Value(entry));
  return slidePos != kSlideSize || FlushFullWindow(slidePos);
}

// Decodes codes while the input buffer holds two loads: one at the start of
// each turn, and one before a match that follows literals. A load leaves 56
// bits or more: three literal codes (15 bits at most each), or one match
// (48 bits at most). Returns NextCode when it stops for lack of input, the
// state then handed back at a code boundary. No refill happens in it, so the
// flags read before it stand throughout (a flush changes none). Matches that
// end before the window end take the short copies; those that reach it, the
// general copy with its flush. Kept out of line: inlined into InflateCodes
// with the slow path, it ran short of registers. kLit and kDist, when not 0,
// are the root widths as constants (the usual ones of dynamic blocks), which
// spares the registers of the widths and their masks.
template <uint32_t kLit, uint32_t kDist>
[[gnu::noinline]] Step FastCodes(LocalState& s, const uint32_t* lit, uint32_t litBits,
                                 const uint32_t* dist, uint32_t distBits) {
  const uint32_t bl = kLit != 0 ? kLit : litBits;
  const uint32_t bd = kDist != 0 ? kDist : distBits;
  FastBits in{s.bitBuf, s.bitCount, s.inPos, s.bitCount};
  uint8_t* const window = s.slide;
  uint32_t slidePos = s.slidePos;
  const int32_t lastTurn = s.inLast - (kFastTurnBytes - 1);
  Step step = Step::NextCode;
  while (in.inPos <= lastTurn) {
    in.Refill();
    uint32_t entry = FastDecode(lit, bl, in);
    if (PackedTable::Op(entry) == kOpLiteral) {
      if (!PutLiteral(window, slidePos, entry)) {
        step = Step::WriteFailed;
        break;
      }
      entry = FastDecode(lit, bl, in);
      if (PackedTable::Op(entry) == kOpLiteral) {
        if (!PutLiteral(window, slidePos, entry)) {
          step = Step::WriteFailed;
          break;
        }
        entry = FastDecode(lit, bl, in);
        if (PackedTable::Op(entry) == kOpLiteral) {
          if (!PutLiteral(window, slidePos, entry)) {
            step = Step::WriteFailed;
            break;
          }
          continue;
        }
      }
      in.Refill();  // the extra bits and the distance of a match
    }
    if (entry == 0) {
      step = Step::InvalidCode;
      break;
    }
    if (PackedTable::Op(entry) == kOpEndOfBlock) {
      step = Step::EndOfBlock;
      break;
    }
    uint32_t extra = PackedTable::Op(entry);
    uint32_t length = PackedTable::Value(entry) + in.Peek(extra);
    in.Dump(extra);  // its request reaches no further than what it consumes
    if ((entry = FastDecode(dist, bd, in)) == 0) {
      step = Step::InvalidCode;
      break;
    }
    extra = PackedTable::Op(entry);
    uint32_t distance = PackedTable::Value(entry) + in.Peek(extra);
    in.Dump(extra);
    if (length < kSlideSize - slidePos) {
      // Ends before the window end: no flush within it.
      if (distance <= slidePos)
        CopyNear(window + slidePos, distance, length);
      else
        CopyWrapped(window, slidePos, slidePos + kSlideSize - distance, length);
      slidePos += length;
    } else if (!CopyMatch(window, slidePos, slidePos - distance, length)) {
      step = Step::WriteFailed;
      break;
    }
  }
  uint32_t ruleCount = in.RuleCount();
  uint32_t unread = (in.count - ruleCount) >> 3;
  s.inPos = in.inPos - int32_t(unread);
  s.bitCount = ruleCount;
  s.bitBuf = uint32_t(in.buf & ((uint64_t(1) << ruleCount) - 1));
  s.slidePos = slidePos;
  return step;
}

// Decodes the codes of one block until its end-of-block code. The flags are
// read before each code; they change only in a refill, so while the buffer
// holds a code (no refill possible) the last reading stands. A refill inside
// a code lets that code finish first.
int32_t InflateCodes(const TDecodeEntry* lit, const TDecodeEntry* dist, int32_t bl, int32_t bd,
                     const PackedCodes& packed) {
  LocalState s;
  s.Load();
  int32_t result;
  for (;;) {
    if (AbortRequested || InputExhausted) {
      result = AbortRequested ? uzAborted : uzReadError;
      break;
    }
    Step step = Step::NextCode;
    if (packed.ready && s.inLast - s.inPos >= kFastTurnBytes - 1) {
      const uint32_t* pl = packed.lit.Entries();
      const uint32_t* pd = packed.dist.Entries();
      if (packed.litBits == LitLookupBits && packed.distBits == uint32_t(DistLookupBits))
        step = FastCodes<LitLookupBits, DistLookupBits>(s, pl, packed.litBits, pd, packed.distBits);
      else
        step = FastCodes<0, 0>(s, pl, packed.litBits, pd, packed.distBits);
      if (step == Step::NextCode) step = DecodeStep<true>(s, lit, bl, dist, bd);
    } else if (s.HoldsACode()) {
      do {
        step = DecodeStep<false>(s, lit, bl, dist, bd);
      } while (step == Step::NextCode && s.HoldsACode());
    } else {
      step = DecodeStep<true>(s, lit, bl, dist, bd);
    }
    if (step == Step::NextCode) continue;
    result = step == Step::EndOfBlock    ? uzOk
             : step == Step::InvalidCode ? uzArchiveError
                                         : uzWriteError;
    break;
  }
  s.Store();
  return result;
}

// ===== Blocks =====

int32_t InflateStored() {
  DumpBits(BitCount & 7);  // the rest of the current byte
  NeedBits(16);
  uint32_t length = BitBuf & 0xFFFF;
  DumpBits(16);
  NeedBits(16);
  if (length != (~BitBuf & 0xFFFF)) return uzArchiveError;  // NLEN is not ~LEN
  DumpBits(16);

  LocalState s;
  s.Load();
  int32_t result = uzOk;
  while (length > 0 && !AbortRequested && !InputExhausted) {
    if (s.bitCount == 0 && s.inPos <= s.inLast) {
      // Straight from the input buffer: no refill happens within the run, so
      // neither flag can change in it.
      uint32_t run = uint32_t(s.inLast - s.inPos + 1);
      if (run > length) run = length;
      if (run > kSlideSize - s.slidePos) run = kSlideSize - s.slidePos;
      std::memcpy(s.slide + s.slidePos, InBuf + s.inPos, run);
      s.inPos += int32_t(run);
      s.slidePos += run;
      length -= run;
    } else {
      // Through the accumulator, one byte: bits already fetched, or a refill.
      LocalBitInput<true> in(s);
      --length;
      in.Need(8);
      s.slide[s.slidePos++] = uint8_t(in.Peek());
      in.Dump(8);
    }
    if (s.slidePos == kSlideSize && !FlushFullWindow(s.slidePos)) {
      result = uzWriteError;
      break;
    }
  }
  s.Store();
  if (result != uzOk) return result;
  if (AbortRequested) return uzAborted;
  return InputExhausted ? uzReadError : uzOk;
}

int32_t InflateFixed() {
  uint16_t lengths[288];
  for (int s = 0; s < 144; ++s) lengths[s] = 8;
  for (int s = 144; s < 256; ++s) lengths[s] = 9;
  for (int s = 256; s < 280; ++s) lengths[s] = 7;
  for (int s = 280; s < 288; ++s) lengths[s] = 8;
  DecodeTableOwner lit;
  if (lit.Build(lengths, 288, kPlainLiteralLength, kLengthBase, kLengthExtra,
                kFixedLitLookupBits) != 0)
    return uzArchiveError;  // complete by construction: only out of memory

  // 30 of the 32 five-bit patterns are codes (result 1); the other two decode
  // as invalid codes.
  for (int s = 0; s < 30; ++s) lengths[s] = 5;
  DecodeTableOwner dist;
  if (dist.Build(lengths, 30, 0, kDistBase, kDistExtra, kFixedDistLookupBits) > 1)
    return uzArchiveError;
  // Every fixed block builds the same tables: their packed copy is made once,
  // so that short fixed blocks pay for the build alone.
  static PackedCodes fixedPacked;
  if (!fixedPacked.ready)
    fixedPacked.Pack(lit.Root(), lit.LookupBits(), dist.Root(), dist.LookupBits());
  return InflateCodes(lit.Root(), dist.Root(), lit.LookupBits(), dist.LookupBits(), fixedPacked);
}

// Reads the HLIT + HDIST code lengths through the code-length code. A repeat
// may run on from the literal/length lengths into the distance lengths, but
// never past their end.
int32_t ReadCodeLengths(const DecodeTableOwner& codeLengthCode, uint32_t total, uint16_t* lengths) {
  uint32_t stored = 0;
  uint16_t previous = 0;
  while (stored < total) {
    const TDecodeEntry* entry =
        DecodeSymbol<false>(codeLengthCode.Root(), codeLengthCode.LookupBits());
    if (entry == nullptr) return uzArchiveError;
    uint16_t symbol = entry->Value;
    if (symbol < 16) {
      lengths[stored++] = symbol;
      previous = symbol;
      continue;
    }
    uint32_t repeat;
    uint16_t fill = 0;
    if (symbol == 16) {  // the previous length (0 before any) 3-6 times
      NeedBits(2);
      repeat = 3 + (BitBuf & 3);
      DumpBits(2);
      fill = previous;
    } else if (symbol == 17) {  // 3-10 zeros
      NeedBits(3);
      repeat = 3 + (BitBuf & 7);
      DumpBits(3);
    } else {  // 11-138 zeros
      NeedBits(7);
      repeat = 11 + (BitBuf & 127);
      DumpBits(7);
    }
    if (stored + repeat > total) return uzArchiveError;
    previous = fill;
    while (repeat-- > 0) lengths[stored++] = fill;
  }
  return uzOk;
}

int32_t InflateDynamic() {
  NeedBits(5);
  uint32_t hlit = 257 + (BitBuf & 31);
  DumpBits(5);
  NeedBits(5);
  uint32_t hdist = 1 + (BitBuf & 31);
  DumpBits(5);
  NeedBits(4);
  uint32_t hclen = 4 + (BitBuf & 15);
  DumpBits(4);

  uint16_t lengths[kMaxLengths] = {};
  for (uint32_t j = 0; j < hclen; ++j) {
    NeedBits(3);
    lengths[kCodeLengthOrder[j]] = uint16_t(BitBuf & 7);
    DumpBits(3);
  }
  {
    // The code-length code must be complete (a lone 1-bit code counts as
    // complete); its width is its longest length, so no code needs a sub-table.
    DecodeTableOwner codeLengthCode;
    if (codeLengthCode.Build(lengths, 19, 19, nullptr, nullptr, kCodeLengthLookupBits) != 0)
      return uzArchiveError;
    int32_t result = ReadCodeLengths(codeLengthCode, hlit + hdist, lengths);
    if (result != uzOk) return result;
  }

  DecodeTableOwner lit;
  if (lit.Build(lengths, uint16_t(hlit), kPlainLiteralLength, kLengthBase, kLengthExtra,
                LitLookupBits) != 0)
    return uzArchiveError;  // the literal/length code must be complete
  // An incomplete distance code is accepted: only its unused patterns fail.
  DecodeTableOwner dist;
  if (dist.Build(lengths + hlit, uint16_t(hdist), 0, kDistBase, kDistExtra, DistLookupBits) > 1)
    return uzArchiveError;
  PackedCodes packed;
  packed.Pack(lit.Root(), lit.LookupBits(), dist.Root(), dist.LookupBits());
  return InflateCodes(lit.Root(), dist.Root(), lit.LookupBits(), dist.LookupBits(), packed);
}

// Block headers and code lengths are read without testing the flags: that
// work is bounded, and a raised flag takes effect at the block's first code.
int32_t InflateBlock(int32_t& lastBlock) {
  NeedBits(1);
  lastBlock = int32_t(BitBuf & 1);
  DumpBits(1);
  NeedBits(2);
  uint32_t type = BitBuf & 3;
  DumpBits(2);
  switch (type) {
    case 0: return InflateStored();
    case 1: return InflateFixed();
    case 2: return InflateDynamic();
    default: return uzArchiveError;  // block type 3 is reserved
  }
}

}  // namespace

// On success the accumulator and input position stand just past the final
// end-of-block code, with any bits fetched beyond it still held: the data
// descriptor is read on from there. On failure the window is not flushed.
int32_t Inflate() {
  ResetBitInput();
  SlidePos = 0;
  int32_t lastBlock = 0;
  do {
    int32_t result = InflateBlock(lastBlock);
    if (result != uzOk) return result;
  } while (lastBlock == 0);
  return FlushOutput(SlidePos) ? uzOk : uzWriteError;
}
