// GIF87a/89a decoding into frames as stored, and their composition into the
// full pictures of an animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {            // one image of the file, as stored
  int left, top, width, height;
  int delayMs;               // from the graphic control extension (centiseconds x 10)
  int disposal;              // 0-7
  int transparentIndex;      // -1 when none
  std::vector<uint32_t> palette;  // local colour table 0x00RRGGBB, empty = global
  std::vector<uint8_t> indices;   // width*height colour indices, de-interlaced
};

struct GifImage {
  int width, height;
  std::vector<uint32_t> globalPalette;  // 0x00RRGGBB
  int backgroundIndex;
  int loopCount;             // -1 without a looping extension, 0 = for ever
  std::vector<GifFrame> frames;
};

// Most pixels a file may make us hold: each frame counts its own area plus the
// logical screen's (the picture RenderGifFrames makes of it).
constexpr size_t kGifMaxPixels = size_t(1) << 24;

// false (and a reason) on malformed input; never reads or writes out of bounds.
// On failure `image` keeps the frames decoded before the fault. Tolerated:
// a missing trailer after a complete block, and image data that ends before
// the frame is full (the rest of the frame is then index 0).
bool DecodeGif(const uint8_t* data, size_t size, GifImage& image, std::string* error);

struct GifCanvas {           // width*height, alpha 0 = transparent
  std::vector<uint32_t> argb;
  int delayMs;
};

// The full picture after each frame, honouring the disposal methods: 0, 1 and
// the undefined 4-7 keep the frame, 2 restores its rectangle to transparent,
// 3 restores what was there before it. The canvas starts fully transparent;
// indices beyond the colour table draw opaque black; frames are clipped to
// the logical screen.
std::vector<GifCanvas> RenderGifFrames(const GifImage& image);
