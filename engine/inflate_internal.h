// What the parts of Inflate share: the bit input and window position held in
// locals, and the outcome of decoding codes.
#pragma once

#include <cstdint>

#include "engine/bit_input.h"
#include "engine/engine_state.h"

// The hot loops work on copies of the bit input and of the window position.
// The bit input goes back to the engine state before each refill (which
// pumps messages) and, with the window position, on every return.
struct TLocalState {
  TBitInput bits;
  uint32_t slidePos;
  uint8_t* slide;

  void Load() {
    bits.Load();
    slidePos = SlidePos;
    slide = Slide;
  }
  void Store() const {
    bits.Store();
    SlidePos = uint16_t(slidePos);
  }
};

enum class TInflateStep { NextCode, EndOfBlock, InvalidCode, WriteFailed };

