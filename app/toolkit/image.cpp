// An image control showing an animated GIF picture, drawn transparent.
//
// The frames are composed once, at load, into 32-bit bitmaps with
// premultiplied alpha (fully transparent pixels are zero, the others opaque),
// which AlphaBlend lays over the parent's background at each paint.
#include "app/toolkit/image.h"

#include <algorithm>

#include "app/gif/gif_decoder.h"
#include "app/toolkit/graphics.h"

namespace {

constexpr UINT_PTR kAnimationTimer = 1;

}  // namespace

struct TImage::TFrame {
  HBITMAP bitmap = nullptr;
  int delayMs = 0;
  ~TFrame() {
    if (bitmap) DeleteObject(bitmap);
  }
};

TImage::TImage(TWindow& parent, int id, const TBounds& bounds, const char* resourceName) {
  RegisterOwnClass("TImage");
  LoadPicture(resourceName);
  TBounds sized = bounds;
  if (!frames_.empty()) {  // AutoSize: the control takes the picture's size
    sized.width = width_;
    sized.height = height_;
  }
  CreateHandle("TImage", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, sized, parent.Handle(),
               id);
  current_ = 0;
  ScheduleNextFrame();
}

TImage::~TImage() {
  if (Handle()) KillTimer(Handle(), kAnimationTimer);
}

void TImage::LoadPicture(const char* resourceName) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, resourceName, MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return;
  GifImage image;
  if (!DecodeGif(static_cast<const uint8_t*>(data), SizeofResource(module, resource), image,
                 nullptr) &&
      image.frames.empty())
    return;
  width_ = image.width;
  height_ = image.height;
  loopCount_ = image.loopCount;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top-down, like the canvas
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  for (const GifCanvas& canvas : RenderGifFrames(image)) {
    auto frame = std::make_unique<TFrame>();
    void* bits = nullptr;
    frame->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!frame->bitmap) return;
    // 0xAARRGGBB is the byte order of a 32-bit DIB; with alpha 0 or 255 the
    // premultiplied form only clears the transparent pixels.
    uint32_t* pixels = static_cast<uint32_t*>(bits);
    const size_t count = std::min(canvas.argb.size(), size_t(width_) * size_t(height_));
    for (size_t i = 0; i < count; ++i)
      pixels[i] = (canvas.argb[i] >> 24) == 0 ? 0 : (canvas.argb[i] | 0xFF000000u);
    frame->delayMs = std::max(canvas.delayMs, kMinimumDelayMs);
    frames_.push_back(std::move(frame));
  }
}

void TImage::Paint() {
  TBufferedPaint paint(Handle());
  HDC dc = paint.Dc();
  PaintParentBackground(Handle(), dc);
  if (frames_.empty()) return;
  HDC source = CreateCompatibleDC(dc);
  {
    TSelect bitmap(source, frames_[current_]->bitmap);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, 0, 0, width_, height_, source, 0, 0, width_, height_, blend);
  }
  DeleteDC(source);
}

void TImage::ScheduleNextFrame() {
  if (frames_.size() < 2 || !Handle()) return;
  SetTimer(Handle(), kAnimationTimer, UINT(frames_[current_]->delayMs), nullptr);
}

void TImage::NextFrame() {
  KillTimer(Handle(), kAnimationTimer);
  if (current_ + 1 < frames_.size()) {
    ++current_;
  } else {
    // 0 (and a file without a looping extension) loops for ever; a count of
    // N plays the animation N times, then it rests on its last picture.
    if (loopCount_ > 0 && ++loopsDone_ >= loopCount_) return;
    current_ = 0;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
  ScheduleNextFrame();
}

LRESULT TImage::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kAnimationTimer) NextFrame();
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    default:
      return TPaintedWindow::HandleMessage(message, wParam, lParam);
  }
}
