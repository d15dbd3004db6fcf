// Inflate: the decoder of method 8, deflate streams (RFC 1951) of stored,
// fixed-code and dynamic-code blocks, over the engine's bit input and window.
#include <cstring>

#include "engine/bit_input.h"
#include "engine/decode_table.h"
#include "engine/decoders.h"
#include "engine/deflate_format.h"
#include "engine/engine_state.h"
#include "engine/inflate_fast.h"
#include "engine/inflate_internal.h"
#include "engine/unzip.h"
#include "engine/window_copy.h"

namespace {

// Root widths of the lookup tables: dynamic blocks, fixed blocks, code-length code.
constexpr int8_t kLitLookupBits = 9;
constexpr int8_t kDistLookupBits = 6;
constexpr int8_t kFixedLitLookupBits = 7;
constexpr int8_t kFixedDistLookupBits = 5;
constexpr int8_t kCodeLengthLookupBits = 7;

// One literal/length code, its extra bits, one distance code and its extra
// bits take at most 15 + 5 + 15 + 13 = 48 bits, and no lookup peeks more than
// 16 bits past the start of its code: 6 bytes at most. While the input
// buffer holds 8, a whole code is decoded without refill checks.
constexpr int32_t kWholeCodeBytes = 8;

// Decodes one literal, match or end of block through `in`: s.bits itself,
// or the same without the tests for an empty buffer (TUncheckedBits).
template <class TInput>
TInflateStep DecodeStep(TLocalState& s, TInput& in, const TDecodeEntry* lit, int32_t bl,
                        const TDecodeEntry* dist, int32_t bd) {
  const TDecodeEntry* entry = DecodeSymbol<false>(lit, bl, in);
  if (entry == nullptr) return TInflateStep::InvalidCode;
  if (entry->Op == kOpLiteral) {
    s.slide[s.slidePos++] = uint8_t(entry->Value);
    if (s.slidePos == kSlideSize && !WrapWindow<kSlideSize>(s.slidePos))
      return TInflateStep::WriteFailed;
    return TInflateStep::NextCode;
  }
  if (entry->Op == kOpEndOfBlock) return TInflateStep::EndOfBlock;

  uint8_t extra = entry->Op;
  in.Need(extra);
  uint32_t length = entry->Value + (in.Peek() & MaskBits[extra]);
  in.Dump(extra);

  entry = DecodeSymbol<false>(dist, bd, in);
  if (entry == nullptr) return TInflateStep::InvalidCode;
  extra = entry->Op;
  in.Need(extra);
  uint32_t from = (s.slidePos - entry->Value - (in.Peek() & MaskBits[extra])) & 0xFFFF;
  in.Dump(extra);
  uint32_t slidePos = s.slidePos;
  bool written = CopyMatch(s.slide, slidePos, from, length);
  s.slidePos = slidePos;
  return written ? TInflateStep::NextCode : TInflateStep::WriteFailed;
}

// Decodes the codes of one block until its end-of-block code. The flags are
// read before each code; they change only in a refill, so while the buffer
// holds a code (no refill possible) the last reading stands. A refill inside
// a code lets that code finish first. The fast loop runs while the input
// buffer and the window leave it room; the codes around the end of the
// input buffer and of the window take the engine's own bit input.
int32_t InflateCodes(const TDecodeEntry* lit, const TDecodeEntry* dist, int32_t bl, int32_t bd,
                     const TFastCodeTables& fast) {
  TLocalState s;
  s.Load();
  int32_t result;
  for (;;) {
    if (AbortRequested || InputExhausted) {
      result = AbortRequested ? uzAborted : uzReadError;
      break;
    }
    TInflateStep step;
    if (fast.Ready() && FastCodesCanRun(s)) {
      step = FastCodes(s, fast);
    } else if (s.bits.inLast - s.bits.inPos >= kWholeCodeBytes - 1) {
      TUncheckedBits unchecked{s.bits};
      step = DecodeStep(s, unchecked, lit, bl, dist, bd);
    } else {
      step = DecodeStep(s, s.bits, lit, bl, dist, bd);
    }
    if (step == TInflateStep::NextCode) continue;
    result = step == TInflateStep::EndOfBlock    ? uzOk
             : step == TInflateStep::InvalidCode ? uzArchiveError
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

  TLocalState s;
  s.Load();
  TBitInput& in = s.bits;
  int32_t result = uzOk;
  while (length > 0 && !AbortRequested && !InputExhausted) {
    if (in.bitCount == 0 && in.inPos <= in.inLast) {
      // Straight from the input buffer: no refill happens within the run, so
      // neither flag can change in it.
      uint32_t run = uint32_t(in.inLast - in.inPos + 1);
      if (run > length) run = length;
      if (run > kSlideSize - s.slidePos) run = kSlideSize - s.slidePos;
      std::memcpy(s.slide + s.slidePos, InBuf + in.inPos, run);
      in.inPos += int32_t(run);
      s.slidePos += run;
      length -= run;
    } else {
      // Through the accumulator, one byte: bits already fetched, or a refill.
      --length;
      in.Need(8);
      s.slide[s.slidePos++] = uint8_t(in.Peek());
      in.Dump(8);
    }
    if (s.slidePos == kSlideSize && !WrapWindow<kSlideSize>(s.slidePos)) {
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
struct TFixedCodeTables {
  TDecodeTableOwner lit;
  TDecodeTableOwner dist;
  TFastCodeTables fast;
  bool built = false;
};

const TFixedCodeTables* TheFixedCodeTables() {
  static TFixedCodeTables tables;
  if (tables.built) return &tables;
  uint16_t lengths[kFixedLiteralCodes];
  for (uint16_t s = 0; s < kFixedLiteralCodes; ++s) lengths[s] = FixedLiteralLength(s);
  if (tables.lit.Build(lengths, kFixedLiteralCodes, kPlainLiteralLength, kLengthBase, kLengthExtra,
                       kFixedLitLookupBits) != kTableComplete)
    return nullptr;  // complete by construction: only out of memory
  // 30 of the 32 five-bit patterns are codes (incomplete); the other two decode
  // as invalid codes.
  for (uint16_t s = 0; s < kFixedDistanceCodes; ++s) lengths[s] = kFixedDistanceLength;
  if (DecodeTableFailed(tables.dist.Build(lengths, kFixedDistanceCodes, 0, kDistBase, kDistExtra,
                                          kFixedDistLookupBits)))
    return nullptr;
  tables.fast.Build(tables.lit.Root(), tables.lit.LookupBits(), tables.dist.Root(),
                    tables.dist.LookupBits());
  tables.built = true;
  return &tables;
}

int32_t InflateFixed() {
  const TFixedCodeTables* fixed = TheFixedCodeTables();
  if (fixed == nullptr) return uzArchiveError;
  return InflateCodes(fixed->lit.Root(), fixed->dist.Root(), fixed->lit.LookupBits(),
                      fixed->dist.LookupBits(), fixed->fast);
}

// Reads the HLIT + HDIST code lengths through the code-length code. A repeat
// may run on from the literal/length lengths into the distance lengths, but
// never past their end.
int32_t ReadCodeLengths(const TDecodeTableOwner& codeLengthCode, uint32_t total,
                        uint16_t* lengths, TBitInput& in) {
  uint32_t stored = 0;
  uint16_t previous = 0;
  while (stored < total) {
    const TDecodeEntry* entry =
        DecodeSymbol<false>(codeLengthCode.Root(), codeLengthCode.LookupBits(), in);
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
      repeat = 3 + in.Take(2);
      fill = previous;
    } else if (symbol == 17) {  // 3-10 zeros
      repeat = 3 + in.Take(3);
    } else {  // 11-138 zeros
      repeat = 11 + in.Take(7);
    }
    if (stored + repeat > total) return uzArchiveError;
    previous = fill;
    while (repeat-- > 0) lengths[stored++] = fill;
  }
  return uzOk;
}

int32_t InflateDynamic() {
  uint16_t lengths[kMaxLengths] = {};
  uint32_t hlit, hdist;
  {
    TLocalBits in;
    hlit = 257 + in.Take(5);
    hdist = 1 + in.Take(5);
    const uint32_t hclen = 4 + in.Take(4);
    for (uint32_t j = 0; j < hclen; ++j) lengths[kCodeLengthOrder[j]] = uint16_t(in.Take(3));
    // The code-length code must be complete (a lone 1-bit code counts as
    // complete); its width is its longest length, so no code needs a sub-table.
    TDecodeTableOwner codeLengthCode;
    if (codeLengthCode.Build(lengths, kCodeLengthCodes, kCodeLengthCodes, nullptr, nullptr,
                             kCodeLengthLookupBits) != kTableComplete)
      return uzArchiveError;
    int32_t result = ReadCodeLengths(codeLengthCode, hlit + hdist, lengths, in);
    if (result != uzOk) return result;
  }

  TDecodeTableOwner lit;
  if (lit.Build(lengths, uint16_t(hlit), kPlainLiteralLength, kLengthBase, kLengthExtra,
                kLitLookupBits) != kTableComplete)
    return uzArchiveError;  // the literal/length code must be complete
  // An incomplete distance code is accepted: only its unused patterns fail.
  TDecodeTableOwner dist;
  if (DecodeTableFailed(
          dist.Build(lengths + hlit, uint16_t(hdist), 0, kDistBase, kDistExtra, kDistLookupBits)))
    return uzArchiveError;
  TFastCodeTables fast;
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
