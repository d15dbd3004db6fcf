// The refill of the bit input held in locals.
#include "engine/bit_input.h"

TBitInput::TRefilled TBitInput::RefillAfter(uint32_t bitBuf, uint32_t bitCount, int32_t inPos) {
  TBitInput copies{bitBuf, bitCount, inPos, 0};
  copies.Store();
  FillInBuf();
  return {InPos, InLast};
}
