// Fuzz target: Unshrink fed directly, through a one-entry archive of method 1.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fuzz::DecoderVariant kVariants[4] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
  Fuzz::DecoderInput input;
  if (Fuzz::ParseDecoderInput(kVariants, data, size, input)) Fuzz::ExtractDecoderInput(input);
  return 0;
}
