// Unshrink: method 1, LZW with 9- to 13-bit codes, widening and partial
// clearing by control code 256, with the whole dictionary kept inside Slide.
#include <cstddef>
#include <cstring>

#include "engine/bit_input.h"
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
// Both tables are addressed from where code 0 would sit (still inside Slide,
// in front of them), so that a lookup in the chain walk is a single indexed
// load of the code itself.
class TShrinkTables {
 public:
  TShrinkTables()
      : prefix_(Slide + kPrefixOffset - 2 * kFirstCode),
        suffix_(Slide + kSuffixOffset - kFirstCode),
        stack_(Slide + kStackOffset) {}

  // Code of the prefix string of `code` (257-8192), or minus the next free
  // code when `code` is free.
  int16_t Prefix(ptrdiff_t code) const { return Load(PrefixEntry(code)); }
  void SetPrefix(ptrdiff_t code, int16_t v) { Store(PrefixEntry(code), v); }
  uint8_t* PrefixEntry(ptrdiff_t code) const { return prefix_ + 2 * code; }
  static int16_t Load(const uint8_t* entry) {
    int16_t v;
    std::memcpy(&v, entry, 2);
    return v;
  }
  static void Store(uint8_t* entry, int16_t v) { std::memcpy(entry, &v, 2); }
  uint8_t Suffix(ptrdiff_t code) const { return suffix_[code]; }
  void SetSuffix(ptrdiff_t code, uint8_t b) { suffix_[code] = b; }
  uint8_t* Stack() const { return stack_; }

 private:
  uint8_t* const prefix_;
  uint8_t* const suffix_;
  uint8_t* const stack_;
};

// ShrinkOut is the front of Slide: a flush writes exactly its bytes.
bool FlushShrunk(int shrinkOutPos) { return FlushOutput(uint16_t(shrinkOutPos)); }

// ShrinkOut with its fill level (ShrinkOutPos), both living for one call
// (a nested extraction on a stale busy flag has its own). It is flushed each
// time it holds 767 bytes, as byte-at-a-time output would flush it.
class TShrinkOut {
 public:
  TShrinkOut() : out_(Slide) {}
  TShrinkOut(const TShrinkOut&) = delete;
  TShrinkOut& operator=(const TShrinkOut&) = delete;

  bool Put(uint8_t byte) {
    out_[pos_] = byte;
    return ++pos_ < kOutSize || FlushFull();
  }
  // The same as `count` calls of Put, moved in pieces that end where
  // ShrinkOut fills.
  bool Put(const uint8_t* bytes, int count) {
    while (count > 0) {
      const int room = kOutSize - pos_;
      if (count < room) {
        // Strings are mostly short: a byte loop beats a library call there.
        uint8_t* to = out_ + pos_;
        pos_ += count;
        if (count <= 16) {
          for (int i = 0; i < count; ++i) to[i] = bytes[i];
        } else {
          std::memcpy(to, bytes, size_t(count));
        }
        return true;
      }
      std::memcpy(out_ + pos_, bytes, size_t(room));
      pos_ = kOutSize;
      bytes += room;
      count -= room;
      if (!FlushFull()) return false;
    }
    return true;
  }
  // The bytes still held; written only at the end of the entry.
  bool Flush() { return FlushShrunk(pos_); }

 private:
  // ShrinkOut is full: write it and start again, also when the write failed.
  bool FlushFull() {
    const bool written = FlushShrunk(kOutSize);
    pos_ = 0;
    return written;
  }

  uint8_t* const out_;
  int pos_ = 0;
};

// Eight 0/1 bytes as the bits of one byte, the first as bit 0. Read as a
// little-endian word (one load where the machine is little-endian) and
// multiplied, each byte lands on its own bit of the top byte, no two
// partial products meeting or carrying.
uint8_t MarksToBits(const uint8_t* marks) {
  const uint64_t eight = uint64_t(marks[0]) | uint64_t(marks[1]) << 8 | uint64_t(marks[2]) << 16 |
                         uint64_t(marks[3]) << 24 | uint64_t(marks[4]) << 32 |
                         uint64_t(marks[5]) << 40 | uint64_t(marks[6]) << 48 |
                         uint64_t(marks[7]) << 56;
  return uint8_t((eight * 0x0102040810204080ull) >> 56);
}

// Index of the lowest set bit of a nonzero word.
int LowestBit(uint64_t word) { return __builtin_ctzll(word); }

// Frees the leaves among the codes below the free list's head and puts them,
// in ascending order, in front of the codes that were already free; returns
// the new head (FreeCodeHead). A code is a leaf when no code of the range
// names it as its prefix; codes above the range neither count as children
// nor change. A free code's entry is negative and always goes back into the
// list; an entry in use stays as it is unless the code is a leaf.
int PartialClear(const int FreeCodeHead) {
  TShrinkTables t;
  // Exclusive; an empty list (or any head below the codes) gives no range.
  const int end = FreeCodeHead < kFirstCode ? kFirstCode : FreeCodeHead;
  const uint32_t span = uint32_t(end - kFirstCode);

  // One mark byte per code of the range that a code of the range names as
  // its prefix (plain stores: a bitset would make each mark wait for the
  // read-modify-write before it), and one bit per code whose entry is
  // negative (free). Codes outside the range mark the spare byte past the
  // table, so that the scan does not branch on the data.
  constexpr uint32_t kWords = kCodeCount / 64;
  constexpr uint32_t kSpare = kCodeCount;
  static_assert(kCodeCount % 64 == 0, "whole words of codes");
  uint8_t marks[kCodeCount + 1];
  uint64_t hasChild[kWords];
  uint64_t isFree[kWords];
  const uint32_t words = (span + 63) / 64;
  std::memset(marks, 0, 64 * words);
  const uint8_t* entry = t.PrefixEntry(kFirstCode);
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t count = span - 64 * w < 64 ? span - 64 * w : 64;
    uint64_t negative = 0;
    for (uint32_t j = 0; j < count; ++j, entry += 2) {
      const int16_t e = TShrinkTables::Load(entry);
      negative |= uint64_t(uint16_t(e) >> 15) << j;
      // Free entries are negative: as unsigned they fall outside the range.
      const uint32_t parent = uint32_t(e - kFirstCode);
      marks[parent < span ? parent : kSpare] = 1;
    }
    isFree[w] = negative;
  }
  for (uint32_t w = 0; w < words; ++w) {
    uint64_t bits = 0;
    for (uint32_t k = 0; k < 8; ++k) bits |= uint64_t(MarksToBits(marks + 64 * w + 8 * k)) << (8 * k);
    hasChild[w] = bits;
  }

  // The leaves and the free codes, in ascending order, each linked from the
  // entry of the one before it (the first from FreeCodeHead), the last to
  // the codes that were free before.
  const int oldHead = FreeCodeHead;
  int head = kEmptyList;
  uint8_t* last = nullptr;
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t count = span - 64 * w < 64 ? span - 64 * w : 64;
    const uint64_t inRange = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    for (uint64_t link = (~hasChild[w] | isFree[w]) & inRange; link != 0; link &= link - 1) {
      const int c = kFirstCode + int(64 * w) + LowestBit(link);
      if (last == nullptr)
        head = c;
      else
        TShrinkTables::Store(last, int16_t(-c));
      last = t.PrefixEntry(c);
    }
  }
  if (last != nullptr) TShrinkTables::Store(last, int16_t(-oldHead));
  return head;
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
  uint8_t* const stack = t.Stack();
  TLocalBits in;
  TShrinkOut out;

  uint32_t codeSize = kMinCodeSize;
  uint32_t mask = MaskBits[codeSize];
  int old = int(in.Take(codeSize, mask));
  // Even a first code of 256 or above stands for its low byte alone.
  uint8_t first = uint8_t(old);
  if (!out.Put(first)) return uzWriteError;

  // FreeCodeHead, the first free code, lives in this call alone.
  int freeHead = kFirstCode;
  // Counted in 64 bits so that no compressed size can overflow it. The
  // input running out ends the entry too, as in every decoder: a size that
  // claims more data than the archive holds never decodes stale bytes.
  int64_t budget = 8 * int64_t(CompSize) - codeSize;
  while (!AbortRequested && !InputExhausted && int64_t(codeSize) <= budget) {
    const int read = int(in.Take(codeSize, mask));
    budget -= codeSize;

    if (read == 256) {
      const uint32_t control = in.Take(codeSize, mask);
      budget -= codeSize;
      if (control == 1) {
        if (++codeSize > kMaxCodeSize) return uzArchiveError;
        mask = MaskBits[codeSize];
      } else if (control == 2) {
        freeHead = PartialClear(freeHead);
      } else {
        return uzArchiveError;
      }
      continue;
    }

    if (read < 256) {
      first = uint8_t(read);
      if (!out.Put(first)) return uzWriteError;
    } else {
      ptrdiff_t code = read;
      ptrdiff_t sp = kStackTop;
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
      // The first byte goes on the stack too, so that the string is put in
      // one piece; a stack filled to its last index has no room for it.
      if (sp >= 0) {
        stack[sp--] = first;
      } else if (!out.Put(first)) {
        return uzWriteError;
      }
      if (!out.Put(stack + sp + 1, int(kStackTop - sp))) return uzWriteError;
    }

    if (freeHead >= kFirstCode && freeHead < kNoFreeCode) {
      const int c = freeHead;
      freeHead = -t.Prefix(c);
      t.SetPrefix(c, int16_t(old));
      t.SetSuffix(c, first);
    }
    old = read;
  }

  if (AbortRequested) return uzAborted;  // the partial ShrinkOut stays unwritten
  if (InputExhausted) return uzReadError;
  return out.Flush() ? uzOk : uzWriteError;
}
