// Fuzz target: Explode fed directly, through a one-entry archive of method 6,
// in its four variants (8 KB dictionary: flag bit 1; three trees: bit 2).
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fuzz::DecoderVariant kVariants[4] = {{6, 0}, {6, 2}, {6, 4}, {6, 6}};
  Fuzz::DecoderInput input;
  if (Fuzz::ParseDecoderInput(kVariants, data, size, input)) Fuzz::ExtractDecoderInput(input);
  return 0;
}
