// The engine's test seams: the fast loop's variant, the CRC-32's folding and
// the count of decode tables built (platform/test_seams.h says how they work).
#pragma once

#include <cstdint>

#include "platform/test_seams.h"

// The accumulator of FastCodes: as wide as the target's registers (Native),
// 64 bits (Wide) or 32 bits (Narrow; on a 32-bit target a 64-bit one lives
// in two registers and spills), or no fast loop at all (Off: every code
// through the engine's own bit input and the block's decode tables). The
// outcome is the same in every case; tests run each and compare.
enum class TFastLoop { Native, Wide, Narrow, Off };
constexpr uint32_t kFastLoopSse2 = 1u << 0;
constexpr uint32_t kFastLoopBmi2 = 1u << 1;

struct TEngineSeams {
  TFastLoop fastLoop = TFastLoop::Native;
  // Each loop is compiled for every x86 processor and again with the
  // extensions that speed it up, taken where the processor has them and
  // this allows them (tests clear bits to run the other forms): the 64-bit
  // loop with BMI2 on x86-64; on i686 the 32-bit loop with SSE2, and with SSE2
  // and BMI2.
  uint32_t fastLoopExtensions = kFastLoopSse2 | kFastLoopBmi2;
  // False makes Crc32Update use the table whatever the processor (as on one
  // without carry-less multiply).
  bool crc32MayFold = true;
  // Every BuildDecodeTable call of the process, counted: the measure by
  // which tests bound the table work of a stream.
  uint32_t decodeTableBuilds = 0;
};

// Read inside the decoders' loops, so inline, from one object of
// engine_seams.cpp. In the test build tests change it. In the shipped build
// it holds the defaults, read-only: read from another file rather than
// folded into the decoders, the code keeps the shape it has in the test
// build (folded, the fast loop's dispatch lost 8 % of inflate speed in the
// win32 build under Wine).
#if defined(ORVALIS_TEST_SEAMS)
extern TEngineSeams EngineTestSeams;
template <>
inline TEngineSeams& TestSeams<TEngineSeams>() {
  return EngineTestSeams;
}
#else
extern const TEngineSeams EngineShippedSeams;
template <>
inline TEngineSeams TestSeams<TEngineSeams>() {
  return EngineShippedSeams;
}
#endif
