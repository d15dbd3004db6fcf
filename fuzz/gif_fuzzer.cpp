// Fuzz target: the GIF decoder and the composition of its frames.
#include <string>

#include "app/gif/gif_decoder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GifImage image;
  std::string error;
  bool ok = DecodeGif(data, size, image, &error);
  FUZZ_CHECK(ok || !error.empty());
  // Frames decoded before a fault stay usable, so they are rendered too.
  size_t pixels = size_t(image.width) * size_t(image.height);
  for (const GifFrame& frame : image.frames) {
    FUZZ_CHECK(frame.width >= 0 && frame.height >= 0);
    FUZZ_CHECK(frame.indices.size() == size_t(frame.width) * size_t(frame.height));
    pixels += frame.indices.size() + size_t(image.width) * size_t(image.height);
  }
  FUZZ_CHECK(pixels <= 2 * kGifMaxPixels);
  std::vector<GifCanvas> canvases = RenderGifFrames(image);
  FUZZ_CHECK(canvases.size() == image.frames.size());
  for (const GifCanvas& canvas : canvases)
    FUZZ_CHECK(canvas.argb.size() == size_t(image.width) * size_t(image.height));
  return 0;
}
