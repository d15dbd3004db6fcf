// The bit input that every decoder uses: the engine's accumulator and input
// positions held in locals, handed back before anything else can see them.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

// Copies of BitBuf, BitCount, InPos and InLast, and the bit input over them.
// Decoding loops work on these rather than on the variables themselves: a
// byte store into the window could otherwise alias the variables and force
// them through memory on every code. Bytes are fetched one at a time, so that
// every refill (with its message pumping and progress report) falls on the
// same request as it would with the variables; before a refill the copies go
// back to the engine state and after it the buffer's positions are taken
// again. InLast changes only in a refill, so its copy serves in between.
struct TBitInput {
  uint32_t bitBuf;
  uint32_t bitCount;
  int32_t inPos;
  int32_t inLast;

  void Load() {
    bitBuf = BitBuf;
    bitCount = BitCount;
    inPos = InPos;
    inLast = InLast;
  }
  void Store() const {
    BitBuf = bitBuf;
    BitCount = uint8_t(bitCount);
    InPos = int16_t(inPos);
  }

  // On return bitCount >= n; n is at most 16. kChecked false skips the test
  // for an empty buffer: only while the buffer is known to hold the bytes.
  template <bool kChecked = true>
  void Need(uint32_t n) {
    while (bitCount < n) {
      if (kChecked && inPos > inLast) Refill();
      bitBuf |= uint32_t(InBuf[inPos++]) << bitCount;
      bitCount += 8;
    }
  }
  uint32_t Peek() const { return bitBuf; }
  void Dump(uint32_t n) {
    bitBuf >>= n;
    bitCount -= n;
  }
  // The next n bits, taken: Need, the bits under `mask` (2^n - 1), Dump.
  uint32_t Take(uint32_t n, uint32_t mask) {
    Need(n);
    const uint32_t v = bitBuf & mask;
    Dump(n);
    return v;
  }
  uint32_t Take(uint32_t n) { return Take(n, MaskBits[n]); }

 private:
  // The positions of the input buffer after a refill.
  struct TRefilled {
    int32_t inPos;
    int32_t inLast;
  };
  // Hands the copies back, refills and gives the new positions; the
  // accumulator and its count come back as they went. Out of line and
  // taking its arguments by value, so that Need stays small enough to be
  // inlined into every loop and the copies never need an address.
  [[gnu::noinline]] static TRefilled RefillAfter(uint32_t bitBuf, uint32_t bitCount, int32_t inPos);
  void Refill() {
    const TRefilled refilled = RefillAfter(bitBuf, bitCount, inPos);
    inPos = refilled.inPos;
    inLast = refilled.inLast;
  }
};

// The bit input of one decoder loop: taken from the engine state when the
// loop starts, handed back on every way out.
class TLocalBits : public TBitInput {
 public:
  TLocalBits() { Load(); }
  ~TLocalBits() { Store(); }
  TLocalBits(const TLocalBits&) = delete;
  TLocalBits& operator=(const TLocalBits&) = delete;
};

// A bit input read without the test for an empty buffer, in the shape that
// DecodeSymbol reads: for a code that the buffer is known to hold whole.
struct TUncheckedBits {
  TBitInput& in;
  void Need(uint32_t n) { in.Need<false>(n); }
  uint32_t Peek() const { return in.Peek(); }
  void Dump(uint32_t n) { in.Dump(n); }
};

// The engine's own primitives, on the variables themselves.
inline void NeedBits(uint8_t n) {
  TLocalBits bits;
  bits.Need(n);
}

inline void DumpBits(uint8_t n) {
  TLocalBits bits;
  bits.Dump(n);
}
