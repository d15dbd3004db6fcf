// The output window: the wrap that writes it out whole, the match copy that
// every decoder with a sliding dictionary uses (Inflate's among them), and the
// window of Explode and Unreduce built on them.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"

// Writes out a full window of kWindowSize bytes (the front of Slide) and
// starts it again at 0; false when the write failed (the decoder then stops).
template <uint32_t kWindowSize>
inline bool WrapWindow(uint32_t& pos) {
  if (!FlushOutput(uint16_t(kWindowSize))) return false;
  pos = 0;
  return true;
}

// Copies `length` bytes within a window of kWindowSize bytes at `window`
// (the front of Slide) from position `from`, taken modulo the window size,
// to `pos`. Runs are cut where either position reaches the window's end, so
// no byte tests for the wrap; each time `pos` reaches the end the window is
// written out and `zeroFill` ends. No distance is checked against the output
// so far: while `zeroFill` holds, a source at or after the destination (data
// from before the entry's first byte) reads as zeros; without it, as what the
// window holds there. False when a write failed.
template <uint32_t kWindowSize>
inline bool CopyInWindow(uint8_t* window, uint32_t& pos, uint32_t from, uint32_t length,
                         bool& zeroFill) {
  static_assert(kWindowSize >= 2 && kWindowSize <= 32768 && (kWindowSize & (kWindowSize - 1)) == 0,
                "the window is a power of two that fits Slide");
  while (length > 0) {
    from &= kWindowSize - 1;
    uint32_t run = kWindowSize - (from > pos ? from : pos);
    if (run > length) run = length;
    length -= run;
    uint8_t* to = window + pos;
    const uint8_t* source = window + from;
    const int32_t behind = int32_t(pos) - int32_t(from);
    if (zeroFill && pos <= from) {
      std::memset(to, 0, run);
    } else if (behind >= int32_t(run)) {
      std::memcpy(to, source, run);
    } else if (behind < 0) {
      // A source ahead of the destination (data from before the last
      // wrap): reading ascending never meets a byte written by this run.
      std::memmove(to, source, run);
    } else {
      // The source overlaps the bytes being written: each byte may repeat
      // one written by this very run (distance 1 repeats one byte; at the
      // window's size, source and destination coincide).
      for (uint32_t i = 0; i < run; ++i) to[i] = source[i];
    }
    pos += run;
    from += run;
    if (pos == kWindowSize) {
      zeroFill = false;
      if (!WrapWindow<kWindowSize>(pos)) return false;
    }
  }
  return true;
}

// Inflate's match copy: `length` bytes from window index `from` (taken modulo
// the 32 KB window) to `slidePos`, flushing the window each time it fills;
// false when a write failed. No distance is checked against the output so
// far: before the window has filled once, a match reaching before the entry's
// first byte reads the zeros the window was cleared to, as they stand, so no
// zero fill is needed.
inline bool CopyMatch(uint8_t* window, uint32_t& slidePos, uint32_t from, uint32_t length) {
  bool zeroFill = false;
  return CopyInWindow<kSlideSize>(window, slidePos, from, length, zeroFill);
}

// The window of Explode and Unreduce: byte stores and match copies at the
// front of Slide, flushed whole when the write position reaches the end.
// kWindowSize is a power of two of at most 32768 (Explode 32768, Unreduce
// 16384).
template <uint32_t kWindowSize>
class TSlideWindow {
 public:
  // Slide is cached: every byte store through it could otherwise alias the
  // global pointer and force a reload.
  TSlideWindow() : window_(Slide) {}

  uint16_t Pos() const { return uint16_t(pos_); }

  // Stores one byte; false when the window filled and its flush failed.
  bool Put(uint8_t byte) {
    window_[pos_] = byte;
    if (++pos_ == kWindowSize) return Wrap();
    return true;
  }

  // Copies n bytes from source position d (the write position minus the
  // distance, in 16-bit arithmetic); false when a flush failed.
  bool Copy(uint16_t d, uint32_t n) {
    return CopyInWindow<kWindowSize>(window_, pos_, d, n, ZeroFill);
  }

  // Writes the bytes still in the window (possibly none).
  bool FlushRest() { return FlushOutput(uint16_t(pos_)); }

  // True until the window has been flushed full for the first time: the data
  // before the entry's first byte reads as zeros until then.
  bool ZeroFill = true;

 private:
  bool Wrap() {
    ZeroFill = false;
    return WrapWindow<kWindowSize>(pos_);
  }

  uint8_t* const window_;
  uint32_t pos_ = 0;
};
