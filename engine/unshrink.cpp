// Unshrink: method 1, LZW with 9- to 13-bit codes, widening and partial
// clearing by control code 256, with the whole dictionary kept inside Slide.
#include <cstring>

#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"

namespace {

constexpr int kFirstCode = 257;   // codes 0-255 are bytes, 256 the control code
constexpr int kLastCode = 8192;
constexpr int kCodeCount = kLastCode - kFirstCode + 1;  // 7936
constexpr int kNoFreeCode = 8193;  // the end of the free list
constexpr int kEmptyList = -1;     // a partial clear that freed nothing
constexpr int kMinCodeSize = 9;
constexpr int kMaxCodeSize = 13;

// Slide holds the four areas end to end, 32768 bytes in all.
constexpr int kOutSize = 767;
constexpr int kPrefixOffset = kOutSize;                      // 7936 int16, unaligned
constexpr int kSuffixOffset = kPrefixOffset + 2 * kCodeCount;  // 16639
constexpr int kStackOffset = kSuffixOffset + kCodeCount;       // 24575
constexpr int kStackTop = 8192;                                // stack indices 0-8192
static_assert(kStackOffset + kStackTop + 1 == kSlideSize, "the areas fill Slide exactly");

// ShrinkPrefix starts at an odd byte: its entries are read and written
// through memcpy, which is legal for any alignment and compiles to one move.
class TShrinkTables {
 public:
  TShrinkTables()
      : prefix_(Slide + kPrefixOffset), suffix_(Slide + kSuffixOffset), stack_(Slide + kStackOffset) {}

  // Code of the prefix string of `code` (257-8192), or minus the next free
  // code when `code` is free.
  int16_t Prefix(int code) const {
    int16_t v;
    std::memcpy(&v, prefix_ + 2 * (code - kFirstCode), 2);
    return v;
  }
  void SetPrefix(int code, int16_t v) { std::memcpy(prefix_ + 2 * (code - kFirstCode), &v, 2); }
  uint8_t Suffix(int code) const { return suffix_[code - kFirstCode]; }
  void SetSuffix(int code, uint8_t b) { suffix_[code - kFirstCode] = b; }
  uint8_t* Stack() const { return stack_; }

 private:
  uint8_t* const prefix_;
  uint8_t* const suffix_;
  uint8_t* const stack_;
};

int16_t FreeCodeHead;
int16_t ShrinkOutPos;

bool FlushShrunk() { return FlushOutput(uint16_t(ShrinkOutPos)); }

// ShrinkOut is the front of Slide, so a flush writes exactly its bytes.
bool PutShrunkByte(uint8_t byte) {
  Slide[ShrinkOutPos] = byte;
  if (++ShrinkOutPos < kOutSize) return true;
  bool written = FlushShrunk();
  ShrinkOutPos = 0;
  return written;
}

// The same as `count` calls of PutShrunkByte, moved in pieces that end
// where ShrinkOut fills.
bool PutShrunkBytes(const uint8_t* bytes, int count) {
  while (count > 0) {
    int room = kOutSize - ShrinkOutPos;
    int piece = count < room ? count : room;
    std::memcpy(Slide + ShrinkOutPos, bytes, size_t(piece));
    ShrinkOutPos = int16_t(ShrinkOutPos + piece);
    bytes += piece;
    count -= piece;
    if (ShrinkOutPos == kOutSize) {
      bool written = FlushShrunk();
      ShrinkOutPos = 0;
      if (!written) return false;
    }
  }
  return true;
}

// Frees the leaves among the codes below FreeCodeHead and puts them, in
// ascending order, in front of the codes that were already free. A code is a
// leaf when no code of the range names it as its prefix. Bit 15 marks a
// leaf candidate while the range is scanned; a free code's entry (negative)
// has bits 15 and 14 set, an entry in use has neither.
void PartialClear() {
  TShrinkTables t;
  const int end = FreeCodeHead == kEmptyList ? kFirstCode : FreeCodeHead;  // exclusive
  for (int c = kFirstCode; c < end; ++c) t.SetPrefix(c, int16_t(t.Prefix(c) | 0x8000));
  for (int c = kFirstCode; c < end; ++c) {
    int parent = uint16_t(t.Prefix(c)) & 0x7FFF;
    // Free entries give values above 8192 here; codes outside the range
    // keep their entries.
    if (parent >= kFirstCode && parent < end)
      t.SetPrefix(parent, int16_t(t.Prefix(parent) & 0x7FFF));
  }
  const int16_t oldHead = FreeCodeHead;
  int last = kEmptyList;
  FreeCodeHead = kEmptyList;
  for (int c = kFirstCode; c < end; ++c) {
    if ((uint16_t(t.Prefix(c)) & 0xC000) == 0) continue;
    if (last == kEmptyList)
      FreeCodeHead = int16_t(c);
    else
      t.SetPrefix(last, int16_t(-c));
    last = c;
  }
  if (last != kEmptyList) t.SetPrefix(last, int16_t(-oldHead));
}

}  // namespace

int32_t Unshrink() {
  // Without a compressed size there is no end: the bit budget is the only
  // way this method knows where its data stops.
  if (CompSize == kDeferredSize) return uzUnsupported;
  ResetBitInput();

  std::memset(Slide, 0, kSlideSize);
  TShrinkTables t;
  for (int c = kFirstCode; c <= kLastCode; ++c) t.SetPrefix(c, int16_t(-(c + 1)));
  FreeCodeHead = kFirstCode;
  ShrinkOutPos = 0;
  uint8_t* const stack = t.Stack();

  int codeSize = kMinCodeSize;
  uint32_t mask = MaskBits[codeSize];
  NeedBits(uint8_t(codeSize));
  int old = int(BitBuf & mask);
  DumpBits(uint8_t(codeSize));
  // Even a first code of 256 or above stands for its low byte alone.
  uint8_t first = uint8_t(old);
  if (!PutShrunkByte(first)) return uzWriteError;

  // Counted in 64 bits so that no compressed size can overflow it.
  int64_t budget = 8 * int64_t(CompSize) - codeSize;
  while (!AbortRequested && codeSize <= budget) {
    NeedBits(uint8_t(codeSize));
    const int read = int(BitBuf & mask);
    DumpBits(uint8_t(codeSize));
    budget -= codeSize;

    if (read == 256) {
      NeedBits(uint8_t(codeSize));
      const int control = int(BitBuf & mask);
      DumpBits(uint8_t(codeSize));
      budget -= codeSize;
      if (control == 1) {
        if (++codeSize > kMaxCodeSize) return uzArchiveError;
        mask = MaskBits[codeSize];
      } else if (control == 2) {
        PartialClear();
      } else {
        return uzArchiveError;
      }
      continue;
    }

    if (read < 256) {
      first = uint8_t(read);
      if (!PutShrunkByte(first)) return uzWriteError;
    } else {
      int code = read;
      int sp = kStackTop;
      if (t.Prefix(code) < 0) {
        // Not yet defined (KwKwK): the previous string plus its own first byte.
        stack[sp--] = first;
        code = old;
      }
      // Damaged data can name a free code or loop through reused codes;
      // such a walk ends the entry before it leaves the tables or the stack.
      while (code > 256) {
        if (code > kLastCode || sp < 0) return uzArchiveError;
        stack[sp--] = t.Suffix(code);
        code = t.Prefix(code);
      }
      if (code < 0) return uzArchiveError;
      first = uint8_t(code);
      if (!PutShrunkByte(first)) return uzWriteError;
      if (!PutShrunkBytes(stack + sp + 1, kStackTop - sp)) return uzWriteError;
    }

    if (FreeCodeHead >= kFirstCode && FreeCodeHead < kNoFreeCode) {
      const int c = FreeCodeHead;
      FreeCodeHead = int16_t(-t.Prefix(c));
      t.SetPrefix(c, int16_t(old));
      t.SetSuffix(c, first);
    }
    old = read;
  }

  if (AbortRequested) return uzAborted;  // the partial ShrinkOut stays unwritten
  return FlushShrunk() ? uzOk : uzWriteError;
}
