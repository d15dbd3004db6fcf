// The output window of Explode and Unreduce: byte stores and match copies at
// the front of Slide, flushed whole when the write position reaches the end.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"

// kWindowSize is a power of two of at most 32768 (Explode 32768, Unreduce
// 16384). Source positions wrap with kWindowSize - 1.
template <uint32_t kWindowSize>
class TSlideWindow {
  static_assert(kWindowSize >= 2 && kWindowSize <= 32768 && (kWindowSize & (kWindowSize - 1)) == 0,
                "the window is a power of two that fits Slide");

 public:
  // Slide is cached: every byte store through it could otherwise alias the
  // global pointer and force a reload.
  TSlideWindow() : window_(Slide) {}

  uint16_t Pos() const { return pos_; }

  // Stores one byte; false when the window filled and its flush failed.
  bool Put(uint8_t byte) {
    window_[pos_] = byte;
    if (++pos_ == kWindowSize) return Wrap();
    return true;
  }

  // Copies n bytes from source position d (the write position minus the
  // distance, in 16-bit arithmetic). Runs are cut where either position
  // reaches the window's end, so no byte tests for the wrap. False when a
  // flush failed.
  bool Copy(uint16_t d, uint32_t n) {
    while (n > 0) {
      d &= uint16_t(kWindowSize - 1);
      uint32_t e = kWindowSize - (d > pos_ ? d : pos_);
      if (e > n) e = n;
      n -= e;
      uint8_t* to = window_ + pos_;
      const uint8_t* from = window_ + d;
      int32_t behind = int32_t(pos_) - int32_t(d);
      if (ZeroFill && pos_ <= d) {
        // Nothing has been written there yet: the data before the entry's
        // first byte reads as zeros until the window was flushed full once.
        std::memset(to, 0, e);
      } else if (behind >= int32_t(e)) {
        std::memcpy(to, from, e);
      } else if (behind < 0) {
        // A source ahead of the destination (data from before the last
        // wrap): reading ascending never meets a byte written by this run.
        std::memmove(to, from, e);
      } else {
        // The source overlaps the bytes being written: each byte may repeat
        // one written by this very run (distance 1 repeats one byte).
        for (uint32_t i = 0; i < e; ++i) to[i] = from[i];
      }
      pos_ = uint16_t(pos_ + e);
      d = uint16_t(d + e);
      if (pos_ == kWindowSize && !Wrap()) return false;
    }
    return true;
  }

  // Writes the bytes still in the window (possibly none).
  bool FlushRest() { return FlushOutput(pos_); }

  // True until the window has been flushed full for the first time.
  bool ZeroFill = true;

 private:
  bool Wrap() {
    pos_ = 0;
    ZeroFill = false;
    return FlushOutput(uint16_t(kWindowSize));
  }

  uint8_t* const window_;
  uint16_t pos_ = 0;
};
