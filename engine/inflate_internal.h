// What the parts of Inflate share: the bit input and window position held in
// locals, the outcome of decoding codes, and the window flush.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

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
};

enum class InflateStep { NextCode, EndOfBlock, InvalidCode, WriteFailed };

// Writes out a full window and starts it again; false when the write failed.
inline bool FlushFullWindow(uint32_t& slidePos) {
  if (!FlushOutput(uint16_t(kSlideSize))) return false;
  slidePos = 0;
  return true;
}

// Copies a match of `length` bytes from window index `from` (taken modulo the
// window size) to `slidePos`, flushing the window each time it fills; false
// when a write failed.
bool CopyMatch(uint8_t* window, uint32_t& slidePos, uint32_t from, uint32_t length);
