// Explode: method 6, a 4 KB or 8 KB sliding dictionary with two or three
// Shannon-Fano trees, each sent as a compressed list of code lengths.
#include <array>

#include "engine/bit_input.h"
#include "engine/decode_table.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "engine/window_copy.h"

namespace {

constexpr uint16_t kFlag8kDictionary = 2;
constexpr uint16_t kFlagLiteralTree = 4;
constexpr int32_t kWideDistanceSize = 200000;  // above it, an 8-bit distance lookup
constexpr int32_t kLiteralLookupBits = 9;
constexpr int32_t kLengthLookupBits = 7;

// The codes of one tree, 64 for lengths and distances, 256 for literals.
constexpr int kShortTree = 64;
constexpr int kLiteralTree = 256;

// Row per code 0-63. Only code 63 carries extra bits: 8 more length bits.
constexpr std::array<uint16_t, kShortTree> MakeBases(uint16_t first, uint16_t step) {
  std::array<uint16_t, kShortTree> bases{};
  for (int code = 0; code < kShortTree; ++code) bases[code] = uint16_t(first + step * code);
  return bases;
}
constexpr std::array<uint16_t, kShortTree> MakeExtra() {
  std::array<uint16_t, kShortTree> extra{};
  extra[kShortTree - 1] = 8;
  return extra;
}
constexpr std::array<uint16_t, kShortTree> LengthBase3 = MakeBases(3, 1);  // with a literal tree
constexpr std::array<uint16_t, kShortTree> LengthBase2 = MakeBases(2, 1);  // without
constexpr std::array<uint16_t, kShortTree> DistanceBase8k = MakeBases(1, 128);
constexpr std::array<uint16_t, kShortTree> DistanceBase4k = MakeBases(1, 64);
constexpr std::array<uint16_t, kShortTree> ExtraBits = MakeExtra();

// The decode tables of one entry; each owner releases its tables on every
// way out.
struct TTreeSet {
  TDecodeTableOwner Literal;
  TDecodeTableOwner Length;
  TDecodeTableOwner Distance;
};

// Reads one list of code lengths: a count byte, then count + 1 bytes each
// holding a repeat (high nibble + 1) of a length (low nibble + 1). The list
// must give exactly `expected` lengths; a run that would pass them fails
// before it stores anything.
int32_t ReadCodeLengths(uint16_t* lengths, int expected) {
  uint8_t b;
  ReadByte(b);
  int stored = 0;
  for (int bytes = b + 1; bytes > 0; --bytes) {
    ReadByte(b);
    const int repeat = (b >> 4) + 1;
    const uint16_t length = uint16_t((b & 15) + 1);
    if (stored + repeat > expected) return uzArchiveError;
    for (int i = 0; i < repeat; ++i) lengths[stored++] = length;
  }
  return stored == expected ? 0 : uzArchiveError;
}

// Reads a list and builds its table. An incomplete code is refused too (the
// owner keeps and frees the tables the builder left).
bool ReadTree(uint16_t* lengths, int count, const uint16_t* bases, int32_t lookupBits,
              TDecodeTableOwner& table) {
  if (ReadCodeLengths(lengths, count) != 0) return false;
  const bool plain = bases == nullptr;
  return table.Build(lengths, uint16_t(count), uint16_t(plain ? count : 0), bases,
                     plain ? nullptr : ExtraBits.data(), lookupBits) == kTableComplete;
}

// One decoding loop per variant: with or without a literal tree, and 7 or 6
// low distance bits (8 KB or 4 KB dictionary); nothing in the loop tests the
// variant. The format numbers its codes from the longest length down, the
// reverse of the table builder's order: the stream holds the complement of
// each code as the builder assigns it, so every table is indexed by the
// complement of the pending bits. Flattened: the bit input stays in
// registers only while every lookup and every bit request is inlined into
// the loop.
template <bool kHasLiteralTree, uint8_t kLowDistanceBits>
[[gnu::flatten]] int32_t ExplodeLoop(const TTreeSet& trees) {
  BitBuf = 0;
  BitCount = 0;
  TSlideWindow<kSlideSize> window;
  const TDecodeEntry* const literalRoot = trees.Literal.Root();
  const TDecodeEntry* const lengthRoot = trees.Length.Root();
  const TDecodeEntry* const distanceRoot = trees.Distance.Root();
  const int32_t literalBits = trees.Literal.LookupBits();
  const int32_t lengthBits = trees.Length.LookupBits();
  const int32_t distanceBits = trees.Distance.LookupBits();

  TLocalBits in;
  int32_t remaining = UncompSize;
  while (remaining > 0 && !AbortRequested && !InputExhausted) {
    if (in.Take(1) != 0) {
      uint8_t literal;
      if (kHasLiteralTree) {
        const TDecodeEntry* e = DecodeSymbol<true>(literalRoot, literalBits, in);
        if (e == nullptr) return uzArchiveError;
        literal = uint8_t(e->Value);
      } else {
        literal = uint8_t(in.Take(8));  // sent as it stands, not inverted
      }
      --remaining;
      if (!window.Put(literal)) return uzWriteError;
      continue;
    }
    const uint32_t low = in.Take(kLowDistanceBits);
    const TDecodeEntry* e = DecodeSymbol<true>(distanceRoot, distanceBits, in);
    if (e == nullptr) return uzArchiveError;
    const uint16_t d = uint16_t(window.Pos() - low - e->Value);
    e = DecodeSymbol<true>(lengthRoot, lengthBits, in);
    if (e == nullptr) return uzArchiveError;
    uint32_t n = e->Value;
    if (e->Op != 0) n += in.Take(8);
    // A match longer than what remains is still copied whole.
    remaining -= int32_t(n);
    if (!window.Copy(d, n)) return uzWriteError;
  }

  // An abort seen during the last refill still wins over a complete decode.
  if (AbortRequested) return uzAborted;
  if (!window.FlushRest()) return uzWriteError;
  return InputExhausted ? uzReadError : uzOk;
}

int32_t ExplodeLit8(const TTreeSet& trees) { return ExplodeLoop<true, 7>(trees); }
int32_t ExplodeLit4(const TTreeSet& trees) { return ExplodeLoop<true, 6>(trees); }
int32_t ExplodeNoLit8(const TTreeSet& trees) { return ExplodeLoop<false, 7>(trees); }
int32_t ExplodeNoLit4(const TTreeSet& trees) { return ExplodeLoop<false, 6>(trees); }

}  // namespace

int32_t Explode() {
  ResetBitInput();  // the lists are read byte by byte from a fresh buffer
  const bool hasLiteralTree = (EntryFlags & kFlagLiteralTree) != 0;
  const bool dictionary8k = (EntryFlags & kFlag8kDictionary) != 0;
  const int32_t distanceBits = CompSize > kWideDistanceSize ? 8 : 7;

  TTreeSet trees;
  uint16_t lengths[kLiteralTree];
  if (hasLiteralTree && !ReadTree(lengths, kLiteralTree, nullptr, kLiteralLookupBits, trees.Literal))
    return uzArchiveError;
  if (!ReadTree(lengths, kShortTree, (hasLiteralTree ? LengthBase3 : LengthBase2).data(),
                kLengthLookupBits, trees.Length))
    return uzArchiveError;
  if (!ReadTree(lengths, kShortTree, (dictionary8k ? DistanceBase8k : DistanceBase4k).data(),
                distanceBits, trees.Distance))
    return uzArchiveError;

  if (hasLiteralTree) return dictionary8k ? ExplodeLit8(trees) : ExplodeLit4(trees);
  return dictionary8k ? ExplodeNoLit8(trees) : ExplodeNoLit4(trees);
}
