// Inflate: the decoder of method 8, deflate streams (RFC 1951) of stored,
// fixed-code and dynamic-code blocks, over the engine's bit input and window.
#include <cstring>

#include "engine/decode_table.h"
#include "engine/decoders.h"
#include "engine/deflate_lists.h"
#include "engine/engine_state.h"
#include "engine/inflate_fast.h"
#include "engine/inflate_internal.h"
#include "engine/unzip.h"

namespace {

// ===== Constant lists, fixed by the deflate format =====

// The order in which a dynamic block sends its code-length code lengths.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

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
constexpr int32_t kWholeCodeBytes = 8;

// ===== Bit input over the local state =====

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

// ===== Codes: literals and matches =====

}  // namespace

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

namespace {

using Step = InflateStep;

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

// Decodes the codes of one block until its end-of-block code. The flags are
// read before each code; they change only in a refill, so while the buffer
// holds a code (no refill possible) the last reading stands. A refill inside
// a code lets that code finish first. The fast loop runs while the input
// buffer and the window leave it room; the codes around the end of the
// input buffer and of the window take the engine's own bit input.
int32_t InflateCodes(const TDecodeEntry* lit, const TDecodeEntry* dist, int32_t bl, int32_t bd,
                     const FastCodeTables& fast) {
  LocalState s;
  s.Load();
  int32_t result;
  for (;;) {
    if (AbortRequested || InputExhausted) {
      result = AbortRequested ? uzAborted : uzReadError;
      break;
    }
    Step step;
    if (fast.Ready() && FastCodesCanRun(s)) {
      step = FastCodes(s, fast);
    } else if (s.inLast - s.inPos >= kWholeCodeBytes - 1) {
      step = DecodeStep<false>(s, lit, bl, dist, bd);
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

// The fixed code's tables are the same for every block of every entry:
// built once, at the first fixed block, and kept for the process. A failed
// build (out of memory) is tried again at the next fixed block.
struct FixedCodeTables {
  DecodeTableOwner lit;
  DecodeTableOwner dist;
  FastCodeTables fast;
  bool built = false;
};

const FixedCodeTables* TheFixedCodeTables() {
  static FixedCodeTables tables;
  if (tables.built) return &tables;
  uint16_t lengths[288];
  for (int s = 0; s < 144; ++s) lengths[s] = 8;
  for (int s = 144; s < 256; ++s) lengths[s] = 9;
  for (int s = 256; s < 280; ++s) lengths[s] = 7;
  for (int s = 280; s < 288; ++s) lengths[s] = 8;
  if (tables.lit.Build(lengths, 288, kPlainLiteralLength, kLengthBase, kLengthExtra,
                       kFixedLitLookupBits) != kTableComplete)
    return nullptr;  // complete by construction: only out of memory
  // 30 of the 32 five-bit patterns are codes (incomplete); the other two decode
  // as invalid codes.
  for (int s = 0; s < 30; ++s) lengths[s] = 5;
  if (DecodeTableFailed(
          tables.dist.Build(lengths, 30, 0, kDistBase, kDistExtra, kFixedDistLookupBits)))
    return nullptr;
  tables.fast.Build(tables.lit.Root(), tables.lit.LookupBits(), tables.dist.Root(),
                    tables.dist.LookupBits());
  tables.built = true;
  return &tables;
}

int32_t InflateFixed() {
  const FixedCodeTables* fixed = TheFixedCodeTables();
  if (fixed == nullptr) return uzArchiveError;
  return InflateCodes(fixed->lit.Root(), fixed->dist.Root(), fixed->lit.LookupBits(),
                      fixed->dist.LookupBits(), fixed->fast);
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
    if (codeLengthCode.Build(lengths, 19, 19, nullptr, nullptr, kCodeLengthLookupBits) !=
        kTableComplete)
      return uzArchiveError;
    int32_t result = ReadCodeLengths(codeLengthCode, hlit + hdist, lengths);
    if (result != uzOk) return result;
  }

  DecodeTableOwner lit;
  if (lit.Build(lengths, uint16_t(hlit), kPlainLiteralLength, kLengthBase, kLengthExtra,
                LitLookupBits) != kTableComplete)
    return uzArchiveError;  // the literal/length code must be complete
  // An incomplete distance code is accepted: only its unused patterns fail.
  DecodeTableOwner dist;
  if (DecodeTableFailed(
          dist.Build(lengths + hlit, uint16_t(hdist), 0, kDistBase, kDistExtra, DistLookupBits)))
    return uzArchiveError;
  FastCodeTables fast;
  fast.Build(lit.Root(), lit.LookupBits(), dist.Root(), dist.LookupBits());
  return InflateCodes(lit.Root(), dist.Root(), lit.LookupBits(), dist.LookupBits(), fast);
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
