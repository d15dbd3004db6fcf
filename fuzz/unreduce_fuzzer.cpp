// Fuzz target: Unreduce fed directly, through a one-entry archive of methods
// 2 to 5 (compression factors 1 to 4).
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fuzz::DecoderVariant kVariants[4] = {{2, 0}, {3, 0}, {4, 0}, {5, 0}};
  Fuzz::DecoderInput input;
  if (Fuzz::ParseDecoderInput(kVariants, data, size, input)) Fuzz::ExtractDecoderInput(input);
  return 0;
}
