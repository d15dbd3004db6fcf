// GIF decoding (blocks, extensions, LZW image data, interlacing) and the
// composition of the decoded frames onto the logical screen.
#include "app/gif/gif_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// ---------------------------------------------------------------------------
// Bounded input: every read checks the remaining length first.
// ---------------------------------------------------------------------------

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Byte(uint8_t& b) {
    if (pos_ >= size_) return false;
    b = data_[pos_++];
    return true;
  }
  bool Word(int& w) {  // 16-bit little-endian, as every GIF number
    const uint8_t* p;
    if (!Bytes(2, p)) return false;
    w = p[0] | p[1] << 8;
    return true;
  }
  bool Bytes(size_t count, const uint8_t*& p) {
    if (size_ - pos_ < count) return false;
    p = data_ + pos_;
    pos_ += count;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Colour table of 2^(sizeBits+1) RGB triples.
bool ReadColourTable(Reader& in, int sizeBits, std::vector<uint32_t>& table) {
  const size_t count = size_t(2) << sizeBits;
  const uint8_t* p;
  if (!in.Bytes(count * 3, p)) return false;
  table.resize(count);
  for (size_t i = 0; i < count; ++i, p += 3) table[i] = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
  return true;
}

// Data sub-blocks (a length byte, then that many bytes) up to the empty one
// that ends them; `visit(bytes, length, index)` sees each in turn.
template <typename Visit>
bool ForEachSubBlock(Reader& in, Visit visit) {
  for (int index = 0;; ++index) {
    uint8_t length;
    const uint8_t* p;
    if (!in.Byte(length)) return false;
    if (length == 0) return true;
    if (!in.Bytes(length, p)) return false;
    visit(p, size_t(length), index);
  }
}

bool SkipSubBlocks(Reader& in) {
  return ForEachSubBlock(in, [](const uint8_t*, size_t, int) {});
}

// ---------------------------------------------------------------------------
// LZW image data
// ---------------------------------------------------------------------------

constexpr int kMaxCodeBits = 12;  // fixed by the format: at most 4096 codes
constexpr int kMaxCodes = 1 << kMaxCodeBits;

// Decodes `size` bytes of LZW codes (least significant bit first) into at
// most `count` pixels. Data that ends early leaves the rest of `out` as it
// was; codes after the frame is full are ignored. Once the table holds 4096
// codes it stops growing and codes stay 12 bits wide until the encoder sends
// a clear code (the "deferred clear" some encoders use).
bool DecodeLzw(const uint8_t* data, size_t size, int minCodeSize, uint8_t* out, size_t count,
               std::string* error) {
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t first[kMaxCodes];   // first pixel of each code's string
  uint8_t stack[kMaxCodes + 1];
  for (int c = 0; c < clear; ++c) suffix[c] = first[c] = uint8_t(c);

  int codeSize = minCodeSize + 1;
  int next = clear + 2;
  int prev = -1;               // no previous code just after a clear
  uint32_t bits = 0;
  int bitCount = 0;
  size_t pos = 0;
  size_t written = 0;
  while (written < count) {
    while (bitCount < codeSize) {
      if (pos == size) return true;
      bits |= uint32_t(data[pos++]) << bitCount;
      bitCount += 8;
    }
    const int code = int(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;

    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) return true;
    if (code > next || (code == next && prev < 0))
      return Fail(error, "LZW code beyond the table");

    // The string comes out last pixel first. A code not yet in the table
    // (the encoder's "KwKwK" case) is the previous string plus its own first pixel.
    int top = 0;
    int cur = code;
    if (code == next) {
      stack[top++] = first[prev];
      cur = prev;
    }
    while (cur > end) {  // table entries; prefixes always lie below their code
      stack[top++] = suffix[cur];
      cur = prefix[cur];
    }
    stack[top++] = uint8_t(cur);

    if (prev >= 0 && next < kMaxCodes) {
      prefix[next] = uint16_t(prev);
      suffix[next] = uint8_t(cur);
      first[next] = first[prev];
      ++next;
      // The decoder adds each entry one code later than the encoder, so the
      // width grows as soon as the next entry no longer fits.
      if (next == 1 << codeSize && codeSize < kMaxCodeBits) ++codeSize;
    }
    prev = code;
    while (top > 0 && written < count) out[written++] = stack[--top];
  }
  return true;
}

// Interlaced images store rows in four passes: every 8th row from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<uint8_t> Deinterlace(const std::vector<uint8_t>& stored, int width, int height) {
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  std::vector<uint8_t> rows(stored.size());
  const uint8_t* source = stored.data();
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) {
      std::copy_n(source, width, rows.data() + size_t(y) * width);
      source += width;
    }
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

// What a graphic control extension says about the next graphic block.
struct Control {
  int delayMs = 0;
  int disposal = 0;
  int transparentIndex = -1;
};

struct Decoder {
  Reader in;
  GifImage& image;
  std::string* error;
  Control pending;            // the last graphic control, for the next image
  size_t budget;              // pixels still allowed

  bool ReadHeader();
  bool ReadExtension();
  bool ReadImage();
};

bool Decoder::ReadHeader() {
  const uint8_t* signature;
  if (!in.Bytes(6, signature)) return Fail(error, "truncated header");
  if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0)
    return Fail(error, "not a GIF87a or GIF89a file");

  // Logical screen descriptor.
  int width, height;
  uint8_t packed, background, aspect;
  if (!in.Word(width) || !in.Word(height) || !in.Byte(packed) || !in.Byte(background) ||
      !in.Byte(aspect))
    return Fail(error, "truncated logical screen descriptor");
  if (size_t(width) * size_t(height) > kGifMaxPixels) return Fail(error, "logical screen too large");
  image.width = width;
  image.height = height;
  image.backgroundIndex = background;
  if ((packed & 0x80) && !ReadColourTable(in, packed & 7, image.globalPalette))
    return Fail(error, "truncated global colour table");
  return true;
}

bool Decoder::ReadExtension() {
  uint8_t label;
  if (!in.Byte(label)) return Fail(error, "truncated extension");
  bool complete;
  switch (label) {
    case 0xF9: {  // graphic control: packed, delay (centiseconds), transparent index
      Control control;
      complete = ForEachSubBlock(in, [&](const uint8_t* p, size_t length, int index) {
        if (index != 0 || length < 4) return;
        control.disposal = (p[0] >> 2) & 7;
        control.delayMs = (p[1] | p[2] << 8) * 10;
        control.transparentIndex = (p[0] & 1) ? p[3] : -1;
      });
      pending = control;
      break;
    }
    case 0xFF: {  // application: an 11-byte identifier, then its own sub-blocks
      bool looping = false;
      complete = ForEachSubBlock(in, [&](const uint8_t* p, size_t length, int index) {
        if (index == 0) {
          looping = length == 11 && (std::memcmp(p, "NETSCAPE2.0", 11) == 0 ||
                                     std::memcmp(p, "ANIMEXTS1.0", 11) == 0);
        } else if (looping && length >= 3 && p[0] == 1) {
          image.loopCount = p[1] | p[2] << 8;
        }
      });
      break;
    }
    case 0x01:  // plain text is a graphic block of its own: it uses up the control
      complete = SkipSubBlocks(in);
      pending = Control();
      break;
    default:  // comments and extensions we do not know
      complete = SkipSubBlocks(in);
      break;
  }
  return complete || Fail(error, "truncated extension");
}

bool Decoder::ReadImage() {
  GifFrame frame;
  uint8_t packed;
  if (!in.Word(frame.left) || !in.Word(frame.top) || !in.Word(frame.width) ||
      !in.Word(frame.height) || !in.Byte(packed))
    return Fail(error, "truncated image descriptor");
  const size_t area = size_t(frame.width) * size_t(frame.height);
  const size_t cost = area + size_t(image.width) * size_t(image.height);
  if (cost > budget) return Fail(error, "too many pixels");
  budget -= cost;
  if ((packed & 0x80) && !ReadColourTable(in, packed & 7, frame.palette))
    return Fail(error, "truncated local colour table");

  uint8_t minCodeSize;
  if (!in.Byte(minCodeSize)) return Fail(error, "truncated image data");
  if (minCodeSize < 2 || minCodeSize > 8) return Fail(error, "bad LZW minimum code size");
  std::vector<uint8_t> codes;
  if (!ForEachSubBlock(in, [&](const uint8_t* p, size_t length, int) {
        codes.insert(codes.end(), p, p + length);
      }))
    return Fail(error, "truncated image data");

  frame.indices.assign(area, 0);
  if (!DecodeLzw(codes.data(), codes.size(), minCodeSize, frame.indices.data(), area, error))
    return false;
  if (packed & 0x40) frame.indices = Deinterlace(frame.indices, frame.width, frame.height);

  frame.delayMs = pending.delayMs;
  frame.disposal = pending.disposal;
  frame.transparentIndex = pending.transparentIndex;
  pending = Control();  // a control applies to one graphic block only
  image.frames.push_back(std::move(frame));
  return true;
}

// ---------------------------------------------------------------------------
// Composition
// ---------------------------------------------------------------------------

struct Rect {
  int x0, y0, x1, y1;
};

Rect ClipToScreen(const GifFrame& frame, const GifImage& image) {
  auto clamp = [](long v, int limit) { return int(std::min<long>(std::max<long>(v, 0), limit)); };
  return {clamp(frame.left, image.width), clamp(frame.top, image.height),
          clamp(long(frame.left) + frame.width, image.width),
          clamp(long(frame.top) + frame.height, image.height)};
}

void Draw(const GifFrame& frame, const GifImage& image, std::vector<uint32_t>& canvas) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.indices.size() < size_t(frame.width) * size_t(frame.height))
    return;
  const std::vector<uint32_t>& palette = frame.palette.empty() ? image.globalPalette : frame.palette;
  const Rect r = ClipToScreen(frame, image);
  for (int y = r.y0; y < r.y1; ++y) {
    const uint8_t* row = frame.indices.data() + size_t(y - frame.top) * frame.width;
    uint32_t* target = canvas.data() + size_t(y) * image.width;
    for (int x = r.x0; x < r.x1; ++x) {
      const int index = row[x - frame.left];
      if (index == frame.transparentIndex) continue;
      target[x] = 0xFF000000u | (size_t(index) < palette.size() ? palette[index] & 0xFFFFFFu : 0);
    }
  }
}

void ClearRect(const GifFrame& frame, const GifImage& image, std::vector<uint32_t>& canvas) {
  const Rect r = ClipToScreen(frame, image);
  for (int y = r.y0; y < r.y1; ++y)
    std::fill_n(canvas.data() + size_t(y) * image.width + r.x0, r.x1 - r.x0, 0u);
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, GifImage& image, std::string* error) {
  image = GifImage{0, 0, {}, 0, -1, {}};
  Decoder decoder{Reader(data, size), image, error, Control(), kGifMaxPixels};
  if (!decoder.ReadHeader()) return false;
  for (;;) {
    uint8_t introducer;
    if (!decoder.in.Byte(introducer) || introducer == 0x3B) {  // end of data or trailer
      return !image.frames.empty() || Fail(error, "no image");
    }
    bool ok;
    switch (introducer) {
      case 0x21: ok = decoder.ReadExtension(); break;
      case 0x2C: ok = decoder.ReadImage(); break;
      default: ok = Fail(error, "unknown block");
    }
    if (!ok) return false;
  }
}

std::vector<GifCanvas> RenderGifFrames(const GifImage& image) {
  std::vector<GifCanvas> pictures;
  if (image.width < 0 || image.height < 0) return pictures;
  std::vector<uint32_t> canvas(size_t(image.width) * size_t(image.height), 0u);
  std::vector<uint32_t> saved;
  const GifFrame* previous = nullptr;
  for (const GifFrame& frame : image.frames) {
    // A frame's disposal takes effect just before the next frame is drawn.
    if (previous && previous->disposal == 2) ClearRect(*previous, image, canvas);
    if (previous && previous->disposal == 3) canvas = saved;
    if (frame.disposal == 3) saved = canvas;
    Draw(frame, image, canvas);
    pictures.push_back({canvas, frame.delayMs});
    previous = &frame;
  }
  return pictures;
}
