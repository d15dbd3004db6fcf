// GIF decoder: the committed logo's format, LZW at every code size, interlacing,
// palettes, extensions, disposal, clipping and malformed files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/gif/gif_decoder.h"
#include "tests/support/zip_writer.h"

namespace {

// ---------------------------------------------------------------------------
// A small GIF writer of the tests' own
// ---------------------------------------------------------------------------

// LZW codes for `pixels`, least significant bit first. With `deferredClear`
// the encoder keeps going with a full table instead of sending a clear code.
Bytes LzwEncode(const std::vector<uint8_t>& pixels, int minCodeSize, bool deferredClear) {
  // Codes below `clear` stand for the pixel values themselves, so new strings are numbered from
  // end + 1. With minCodeSize 2 the clear code is 4, the end code 5 and the first string 6. Each
  // pixel must be below `clear`, or it would be sent as one of these reserved codes.
  const int clear = 1 << minCodeSize, end = clear + 1;
  Bytes out;
  // At most 7 bits wait here between calls and a code adds at most 12, so 32 bits never overflow.
  uint32_t bits = 0;
  int count = 0;
  // Places the code above the waiting bits, then sends whole bytes from the low end. For pixels
  // {1, 1, 1} with minCodeSize 2 the codes 4, 1, 6, 5 of 3 bits each become 0x8C, 0x0B.
  auto emit = [&](int code, int width) {
    bits |= uint32_t(code) << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits));
  };
  // Maps a known string's code plus one more pixel to the code of the longer string, so strings
  // are never stored whole.
  std::map<std::pair<int, int>, int> table;
  int width = minCodeSize + 1, next = end + 1;
  emit(clear, width);
  if (pixels.empty()) {
    emit(end, width);
  } else {
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
      auto found = table.find({prefix, pixels[i]});
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      // The longest known string ends here: its code is sent, and the string plus this pixel
      // becomes a new entry. In a run of one colour that entry is sent as the very next code,
      // before a decoder has been able to complete it.
      emit(prefix, width);
      // Once code 4095 is given out nothing more is added. With deferredClear the rest of the
      // image is sent from this frozen table with 12-bit codes.
      if (next < 4096) {
        table[{prefix, pixels[i]}] = next++;
        // The width grows only when the code 1 << width has been assigned, because a decoder
        // completes each entry one code later than the encoder. With width 3, assigning code 7
        // makes `next` 8 and changes nothing; assigning code 8 makes it 9, and the next code takes
        // 4 bits.
        if (next > 1 << width && width < 12) ++width;
        if (next == 4096 && !deferredClear) {
          // The clear code still goes out at the old width; only the codes after it start again at
          // minCodeSize + 1.
          emit(clear, width);
          table.clear();
          width = minCodeSize + 1;
          next = end + 1;
        }
      }
      // The pixel that ended the string starts the next one. It is a plain pixel value, so it
      // remains valid even if the table was just cleared.
      prefix = pixels[i];
    }
    // The string still being matched has not been sent yet, so it must go out before the end code.
    emit(prefix, width);
    emit(end, width);
  }
  // The last partial byte is padded with zero bits at the top.
  if (count > 0) out.push_back(uint8_t(bits));
  return out;
}

// One image of the file to write: its descriptor, its colour table and its data.
struct GifImagePlan {
  // The defaults describe one pixel at the top left corner. minCodeSize 2 allows the indices 0 to
  // 3; a plan with larger indices has to raise it.
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> pixels;     // row-major
  std::vector<uint32_t> palette;   // local colour table when not empty
  bool interlaced = false;
  int minCodeSize = 2;
  bool deferredClear = false;
  Bytes lzw;                       // raw codes instead of `pixels` when not empty
};

// Builds a file by appending blocks to one buffer in the order of the calls, so a chain reads like
// the file's layout. Header comes first, and Control goes before the image it is meant for.
// Nothing is validated, which lets the tests write files that break the format.
class GifWriter {
 public:
  GifWriter& Header(int width, int height, const std::vector<uint32_t>& palette,
                    const char* signature = "GIF89a") {
    // Exactly six characters are copied, so a signature must have at least that many; its
    // terminator stays out of the file.
    bytes_.insert(bytes_.end(), signature, signature + 6);
    Word(width);
    Word(height);
    // 0x80 announces a global colour table and the low three bits give its size. Four colours give
    // 0xF1, which stands for 2 << 1 entries.
    bytes_.push_back(palette.empty() ? 0 : uint8_t(0x80 | 0x70 | TableBits(palette)));
    bytes_.push_back(0);  // background index
    bytes_.push_back(0);  // aspect ratio
    Table(palette);
    return *this;
  }
  GifWriter& Loop(int count) {
    const char id[] = "NETSCAPE2.0";
    Raw({0x21, 0xFF, 11});
    // The array also holds a terminating zero, so the copy stops after 11 characters, the length
    // announced just before.
    bytes_.insert(bytes_.end(), id, id + 11);
    // A sub-block of 3 bytes: the id 1 and the loop count, low byte first. The final 0 ends the
    // extension.
    Raw({3, 1, uint8_t(count), uint8_t(count >> 8), 0});
    return *this;
  }
  GifWriter& Control(int disposal, int delayCs, int transparent) {
    // The disposal starts at bit 2 and bit 0 says whether the transparent index counts, so
    // disposal 2 with a transparent index gives 9. A negative `transparent` clears the bit and
    // writes index 0. The delay is in hundredths of a second.
    Raw({0x21, 0xF9, 4, uint8_t(disposal << 2 | (transparent >= 0 ? 1 : 0)), uint8_t(delayCs),
         uint8_t(delayCs >> 8), uint8_t(transparent >= 0 ? transparent : 0), 0});
    return *this;
  }
  // An extension with one sub-block of text: comment (0xFE), plain text (0x01), ...
  GifWriter& Extension(uint8_t label, const std::string& text) {
    Raw({0x21, label});
    // The length has to fit one byte, so the text may have at most 255 characters. Empty text
    // writes no sub-block, since a length of 0 is already the terminator.
    if (!text.empty()) {
      bytes_.push_back(uint8_t(text.size()));
      bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    bytes_.push_back(0);
    return *this;
  }
  GifWriter& Image(const GifImagePlan& plan) {
    bytes_.push_back(0x2C);
    Word(plan.left);
    Word(plan.top);
    Word(plan.width);
    Word(plan.height);
    // The same size code as in the header, here for the local table; 0x40 marks interlaced rows.
    // Without a local palette the size bits stay 0 and no table follows.
    bytes_.push_back(uint8_t((plan.palette.empty() ? 0 : 0x80 | TableBits(plan.palette)) |
                             (plan.interlaced ? 0x40 : 0)));
    Table(plan.palette);
    bytes_.push_back(uint8_t(plan.minCodeSize));
    Bytes codes = plan.lzw;
    // Raw codes win over `pixels`, so a test can send data the encoder would never produce.
    // Interlaced rows are put in stored order before encoding, because the codes have to follow
    // the order in the file.
    if (codes.empty())
      codes = LzwEncode(plan.interlaced ? Interlace(plan) : plan.pixels, plan.minCodeSize,
                        plan.deferredClear);
    // Codes are cut into sub-blocks of at most 255 bytes, each after its length: 600 bytes become
    // 255, 255 and 90. The cuts ignore code boundaries, so a code may span two sub-blocks.
    for (size_t i = 0; i < codes.size(); i += 255) {
      const size_t n = std::min<size_t>(255, codes.size() - i);
      bytes_.push_back(uint8_t(n));
      bytes_.insert(bytes_.end(), codes.begin() + i, codes.begin() + i + n);
    }
    bytes_.push_back(0);
    return *this;
  }
  GifWriter& Raw(const Bytes& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  Bytes Trailer() {
    // The trailer goes into the buffer itself, so a second call would add a second one. The result
    // is a copy and outlives a temporary writer.
    bytes_.push_back(0x3B);
    return bytes_;
  }
  Bytes NoTrailer() const { return bytes_; }

 private:
  void Word(int w) {
    bytes_.push_back(uint8_t(w));
    bytes_.push_back(uint8_t(w >> 8));
  }
  // Finds the smallest n for which 2 << n entries hold the palette: 2 colours give 0, 3 or 4 give
  // 1, 128 give 6. The field has three bits, so a palette may have at most 256 colours.
  static int TableBits(const std::vector<uint32_t>& palette) {
    int bits = 0;
    while ((2u << bits) < palette.size()) ++bits;
    return bits;
  }
  void Table(const std::vector<uint32_t>& palette) {
    if (palette.empty()) return;
    // The file can only state a power of two, so missing entries are filled with black; three
    // colours are written as four.
    for (size_t i = 0; i < (2u << TableBits(palette)); ++i) {
      const uint32_t c = i < palette.size() ? palette[i] : 0;
      Raw({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  static std::vector<uint8_t> Interlace(const GifImagePlan& plan) {
    std::vector<uint8_t> stored;
    // Four passes take every 8th row from 0, every 8th from 4, every 4th from 2 and every 2nd from
    // 1. Five rows are stored as 0, 4, 2, 1, 3; in a low image some passes have no rows.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < plan.height; y += step[pass])
        stored.insert(stored.end(), plan.pixels.begin() + y * plan.width,
                      plan.pixels.begin() + (y + 1) * plan.width);
    return stored;
  }

  Bytes bytes_;
};

// Written as 0xRRGGBB, so index 1 is red, 2 is green and 3 is blue. The expected canvases below
// hold the same values with the alpha 0xFF in front.
const std::vector<uint32_t> kFourColours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// The plan keeps the default minCodeSize 2, so `index` must be at most 3 unless the caller raises
// the size.
GifImagePlan Solid(int left, int top, int width, int height, uint8_t index) {
  GifImagePlan plan;
  plan.left = left, plan.top = top, plan.width = width, plan.height = height;
  plan.pixels.assign(size_t(width) * height, index);
  return plan;
}

bool Decode(const Bytes& bytes, GifImage& image, std::string* error = nullptr) {
  return DecodeGif(bytes.data(), bytes.size(), image, error);
}

// Whatever a decode returned, its frames must be self-consistent and render.
void ExpectConsistent(const GifImage& image) {
  // A failed assertion leaves only this helper, and the test goes on. Checking the sizes first
  // means a frame with the wrong number of indices is never rendered.
  for (const GifFrame& frame : image.frames)
    ASSERT_EQ(frame.indices.size(), size_t(frame.width) * size_t(frame.height));
  const std::vector<GifCanvas> canvases = RenderGifFrames(image);
  ASSERT_EQ(canvases.size(), image.frames.size());
  for (const GifCanvas& canvas : canvases)
    ASSERT_EQ(canvas.argb.size(), size_t(image.width) * size_t(image.height));
}

// ---------------------------------------------------------------------------
// The committed logo
// ---------------------------------------------------------------------------

std::string ResourcePath(const std::string& name) {
  std::string path = std::string(ORVALIS_RESOURCES_DIR) + "/" + name;
#ifdef _WIN32
  // Wine shows the Linux root as drive Z.
  for (char& c : path) if (c == '/') c = '\\';
  path = "Z:" + path;
#endif
  return path;
}

Bytes ReadLogo() {
  // Binary mode keeps Windows from translating line ends inside the image data. A file that cannot
  // be opened gives an empty result, which the fixture reports.
  std::ifstream in(ResourcePath("logo.gif"), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads and decodes the logo anew for every test. A failed assertion in SetUp skips the test body,
// so the tests can rely on a decoded image.
class GifLogo : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = ReadLogo();
    ASSERT_FALSE(bytes.empty()) << "cannot read " << ResourcePath("logo.gif");
    std::string error;
    ASSERT_TRUE(Decode(bytes, logo, &error)) << error;
  }
  Bytes bytes;
  GifImage logo;
};

TEST_F(GifLogo, HasTheDeclaredFormat) {
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(logo.width, 102);
  EXPECT_EQ(logo.height, 59);
  EXPECT_EQ(logo.globalPalette.size(), 128u);
  // 0 comes from a loop extension in the file and means repeat without end; a file without that
  // extension gives -1.
  EXPECT_EQ(logo.loopCount, 0);
  ASSERT_EQ(logo.frames.size(), 31u);
  for (size_t i = 0; i < logo.frames.size(); ++i) {
    const GifFrame& frame = logo.frames[i];
    SCOPED_TRACE(i);
    if (i == 0) {
      EXPECT_EQ(std::vector<int>({frame.left, frame.top, frame.width, frame.height}),
                std::vector<int>({0, 0, 102, 59}));
    } else {
      // Later frames redraw only an inner rectangle, so a full picture needs the frames before it.
      EXPECT_EQ(std::vector<int>({frame.left, frame.top, frame.width, frame.height}),
                std::vector<int>({2, 2, 97, 55}));
    }
    EXPECT_EQ(frame.transparentIndex, 74);
    EXPECT_EQ(frame.disposal, 1);
    EXPECT_TRUE(frame.delayMs == 0 || frame.delayMs == 30 || frame.delayMs == 40) << frame.delayMs;
    EXPECT_TRUE(frame.palette.empty());
    for (uint8_t index : frame.indices) ASSERT_LT(index, 128);
  }
  // The transparent index really is the background of the first frame.
  EXPECT_EQ(logo.frames[0].indices.front(), 74);
  EXPECT_EQ(logo.frames[0].indices.back(), 74);
}

TEST_F(GifLogo, AnimatesOverATransparentBackground) {
  const std::vector<GifCanvas> canvases = RenderGifFrames(logo);
  ASSERT_EQ(canvases.size(), 31u);
  std::set<std::vector<uint32_t>> distinct;
  for (size_t i = 0; i < canvases.size(); ++i) {
    const std::vector<uint32_t>& argb = canvases[i].argb;
    SCOPED_TRACE(i);
    ASSERT_EQ(argb.size(), 102u * 59u);
    EXPECT_EQ(canvases[i].delayMs, logo.frames[i].delayMs);
    EXPECT_EQ(argb.front() >> 24, 0u);  // corners stay transparent
    EXPECT_EQ(argb.back() >> 24, 0u);
    if (i > 0) {
      EXPECT_NE(argb, canvases[i - 1].argb);
    }
    // With disposal 1 nothing is erased: the silhouette is the first frame's.
    for (size_t p = 0; p < argb.size(); ++p)
      ASSERT_EQ(argb[p] >> 24, canvases[0].argb[p] >> 24) << p;
    distinct.insert(argb);
  }
  // Neighbouring pictures must differ, but one picture of the 31 may return to an earlier one.
  EXPECT_GE(distinct.size(), 30u);
  size_t opaque = 0;
  // Adds 1 for each fully opaque pixel. More than a quarter must be opaque, because an empty
  // picture would pass the corner and silhouette checks too.
  for (uint32_t pixel : canvases[0].argb) opaque += pixel >> 24 == 0xFF;
  EXPECT_GT(opaque, 102u * 59u / 4);
}

TEST_F(GifLogo, TruncationsAndBitFlipsDecodeSafely) {
  // Every cut up to byte 800 is tried, which takes in the 13 header bytes and the 384 bytes of the
  // colour table; after that every 37th is enough.
  for (size_t cut = 0; cut < bytes.size(); cut += cut < 800 ? 1 : 37) {
    Bytes part(bytes.begin(), bytes.begin() + cut);
    GifImage image;
    std::string error;
    const bool ok = Decode(part, image, &error);
    SCOPED_TRACE(cut);
    ExpectConsistent(image);
    // A cut between or inside later frames may still decode, but never to more frames than the
    // whole file has.
    if (ok) {
      EXPECT_LE(image.frames.size(), 31u);
    }
  }
  for (size_t pos = 0; pos < bytes.size(); pos += 11) {
    Bytes flipped = bytes;
    // Positions advance by 11, so the flipped bit moves 0, 3, 6, 1 and so on through all eight. A
    // flip may leave a valid file, so the result of the decode is not checked.
    flipped[pos] ^= uint8_t(1 << (pos % 8));
    GifImage image;
    Decode(flipped, image);
    SCOPED_TRACE(pos);
    ExpectConsistent(image);
  }
}

// ---------------------------------------------------------------------------
// Image data
// ---------------------------------------------------------------------------

TEST(GifLzw, RoundTripsEveryMinimumCodeSize) {
  struct Case {
    const char* name;
    int minCodeSize;
    int width, height;
    bool deferredClear;
    int pattern;  // 0 noise, 1 one colour (every string repeats its head), 2 stripes
  };
  const Case cases[] = {
      {"noise, the table fills and clears", 8, 160, 100, false, 0},
      {"noise, deferred clear", 8, 160, 100, true, 0},
      {"one colour", 2, 300, 200, false, 1},
      {"stripes, deferred clear", 4, 251, 97, true, 2},
      {"noise 2", 2, 64, 64, false, 0},
      {"noise 3", 3, 90, 50, false, 0},
      {"noise 5", 5, 120, 70, false, 0},
      {"noise 6", 6, 33, 200, true, 0},
      {"noise 7", 7, 101, 99, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes noise = NoiseBytes(size_t(c.width) * c.height, uint32_t(c.minCodeSize * 31 + c.width));
    GifImagePlan plan;
    plan.width = c.width, plan.height = c.height, plan.minCodeSize = c.minCodeSize;
    plan.deferredClear = c.deferredClear;
    for (size_t i = 0; i < noise.size(); ++i) {
      const int colours = 1 << c.minCodeSize;
      const int value = c.pattern == 0 ? noise[i] : c.pattern == 1 ? colours - 1 : int(i / 7 + i % 3);
      // The remainder keeps each index below the clear code.
      plan.pixels.push_back(uint8_t(value % colours));
    }
    GifImage image;
    std::string error;
    ASSERT_TRUE(Decode(GifWriter().Header(c.width, c.height, kFourColours).Image(plan).Trailer(),
                       image, &error)) << error;
    ASSERT_EQ(image.frames.size(), 1u);
    // Indices are compared, not colours, so the palette of four entries does not matter for code
    // sizes above 2.
    EXPECT_EQ(image.frames[0].indices, plan.pixels);
  }
}

TEST(GifDecode, InterlacedRowsComeBackInOrder) {
  // The small heights leave passes empty: the second pass needs 5 rows, the third 3 and the last
  // 2.
  for (int height : {1, 2, 3, 4, 5, 7, 8, 9, 12, 17, 33}) {
    SCOPED_TRACE(height);
    GifImagePlan plan;
    plan.width = 3, plan.height = height, plan.interlaced = true, plan.minCodeSize = 8;
    // Each pixel has its own value, at most 32 * 3 + 2 = 98, so a misplaced row cannot go
    // unnoticed.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 3; ++x) plan.pixels.push_back(uint8_t(y * 3 + x));
    GifImage image;
    ASSERT_TRUE(Decode(GifWriter().Header(3, height, kFourColours).Image(plan).Trailer(), image));
    EXPECT_EQ(image.frames[0].indices, plan.pixels);
  }
}

TEST(GifRender, LocalColourTableColoursOnlyItsFrame) {
  GifImagePlan local = Solid(1, 0, 2, 1, 1);
  local.pixels = {1, 2};
  local.palette = {0x111111, 0x222222, 0x333333, 0x444444};
  GifImage image;
  ASSERT_TRUE(Decode(GifWriter()
                         .Header(4, 1, kFourColours)
                         .Image(Solid(0, 0, 4, 1, 3))
                         .Image(local)
                         .Image(Solid(3, 0, 1, 1, 1))
                         .Trailer(),
                     image));
  EXPECT_EQ(image.frames[1].palette.size(), 4u);
  EXPECT_TRUE(image.frames[2].palette.empty());
  // Pixel 0 keeps the first frame's blue, pixels 1 and 2 take local entries 1 and 2, and pixel 3
  // shows index 1 of the global table again, which is red.
  EXPECT_EQ(RenderGifFrames(image).back().argb,
            std::vector<uint32_t>({0xFF0000FF, 0xFF222222, 0xFF333333, 0xFFFF0000}));
}

TEST(GifRender, IndicesBeyondTheColourTableAreOpaqueBlack) {
  GifImagePlan plan = Solid(0, 0, 2, 1, 0);
  plan.pixels = {1, 6};
  // Codes of size 3 allow indices up to 7 while the table has two entries, so index 6 can be sent
  // but has no colour.
  plan.minCodeSize = 3;
  GifImage image;
  ASSERT_TRUE(Decode(GifWriter().Header(2, 1, {0x000000, 0xABCDEF}).Image(plan).Trailer(), image));
  EXPECT_EQ(RenderGifFrames(image)[0].argb, std::vector<uint32_t>({0xFFABCDEF, 0xFF000000}));
}

// Three frames on a 4 x 1 screen: red everywhere, then green on the middle
// two pixels with the disposal under test, then a frame whose pixels are all
// transparent but the first, which shows what the disposal left.
TEST(GifRender, DisposalMethodsDecideWhatTheNextFrameSees) {
  struct Case {
    int disposal;
    std::vector<uint32_t> after;
  };
  const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
  const Case cases[] = {
      {0, {blue, green, green, red}},
      {1, {blue, green, green, red}},
      {2, {blue, 0, 0, red}},
      {3, {blue, red, red, red}},
      {5, {blue, green, green, red}},  // undefined: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposal);
    GifImagePlan last = Solid(0, 0, 4, 1, 0);
    last.pixels = {3, 0, 0, 0};
    GifImage image;
    ASSERT_TRUE(Decode(GifWriter()
                           .Header(4, 1, kFourColours)
                           .Control(1, 5, -1)
                           .Image(Solid(0, 0, 4, 1, 1))
                           .Control(c.disposal, 0, -1)
                           .Image(Solid(1, 0, 2, 1, 2))
                           .Control(1, 0, 0)
                           .Image(last)
                           .Trailer(),
                       image));
    const std::vector<GifCanvas> canvases = RenderGifFrames(image);
    ASSERT_EQ(canvases.size(), 3u);
    EXPECT_EQ(canvases[0].argb, std::vector<uint32_t>(4, red));
    EXPECT_EQ(canvases[0].delayMs, 50);
    // A canvas shows its frame before that frame's disposal is applied, so this picture is the
    // same in every case and only the third one differs.
    EXPECT_EQ(canvases[1].argb, std::vector<uint32_t>({red, green, green, red}));
    EXPECT_EQ(canvases[2].argb, c.after);
  }
}

TEST(GifRender, FramesOutsideTheScreenAreClipped) {
  GifImagePlan big = Solid(0, 0, 40, 30, 2);
  GifImagePlan offside = Solid(2, 1, 5, 5, 1);
  GifImagePlan beyond = Solid(100, 100, 3, 3, 3);
  GifImage image;
  ASSERT_TRUE(Decode(GifWriter().Header(4, 3, kFourColours).Image(big).Image(offside).Image(beyond)
                         .Trailer(), image));
  ASSERT_EQ(image.frames[0].indices.size(), 40u * 30u);  // stored whole
  const std::vector<GifCanvas> canvases = RenderGifFrames(image);
  const uint32_t r = 0xFFFF0000, g = 0xFF00FF00;
  EXPECT_EQ(canvases[0].argb, std::vector<uint32_t>(12, g));
  // On the 4 x 3 screen the 5 x 5 frame at (2, 1) keeps only columns 2 and 3 of rows 1 and 2,
  // which are pixels 6, 7, 10 and 11.
  EXPECT_EQ(canvases[1].argb, std::vector<uint32_t>({g, g, g, g, g, g, r, r, g, g, r, r}));
  // A frame wholly off the screen draws nothing but still gets its canvas.
  EXPECT_EQ(canvases[2].argb, canvases[1].argb);
}

// ---------------------------------------------------------------------------
// Blocks and extensions
// ---------------------------------------------------------------------------

TEST(GifDecode, ExtensionsAndTheirScope) {
  GifImage image;
  std::string error;
  ASSERT_TRUE(Decode(GifWriter()
                         .Header(2, 2, kFourColours, "GIF87a")
                         .Extension(0xFE, "un commentaire")
                         .Loop(5)
                         .Raw({0x21, 0xFF, 11, 'O', 'R', 'V', 'A', 'L', 'I', 'S', '1', '.', '0', '0',
                               3, 1, 9, 0, 0})  // someone else's application block
                         .Control(2, 7, 3)
                         .Extension(0x01, "texte")  // plain text takes that control
                         .Image(Solid(0, 0, 2, 2, 1))
                         .Control(3, 12, 2)
                         .Extension(0xFE, "")
                         .Extension(0x99, "inconnue")
                         .Image(Solid(0, 0, 1, 1, 2))
                         .Image(Solid(1, 1, 1, 1, 0))
                         .Trailer(),
                     image, &error)) << error;
  EXPECT_EQ(image.loopCount, 5);
  ASSERT_EQ(image.frames.size(), 3u);
  const GifFrame& a = image.frames[0];
  const GifFrame& b = image.frames[1];
  const GifFrame& c = image.frames[2];
  // The plain text used up the first control, so this image gets the defaults. The second control
  // outlasts a comment and an unknown extension, serves the next image (12 hundredths are 120 ms)
  // and is spent before the third.
  EXPECT_EQ(std::vector<int>({a.disposal, a.delayMs, a.transparentIndex}), std::vector<int>({0, 0, -1}));
  EXPECT_EQ(std::vector<int>({b.disposal, b.delayMs, b.transparentIndex}), std::vector<int>({3, 120, 2}));
  EXPECT_EQ(std::vector<int>({c.disposal, c.delayMs, c.transparentIndex}), std::vector<int>({0, 0, -1}));

  ASSERT_TRUE(Decode(GifWriter().Header(1, 1, kFourColours).Image(Solid(0, 0, 1, 1, 1)).Trailer(),
                     image));
  // The same GifImage held 5 from the first decode, so this also shows that a decode resets the
  // loop count.
  EXPECT_EQ(image.loopCount, -1);
}

TEST(GifDecode, MalformedInput) {
  const std::vector<uint32_t>& pal = kFourColours;
  GifImagePlan beyondTable = Solid(0, 0, 2, 2, 0);
  beyondTable.lzw = {0x3C};        // clear, then code 7 while the table ends at 6
  GifImagePlan unknownFirst = Solid(0, 0, 2, 2, 0);
  unknownFirst.lzw = {0x34};       // clear, then code 6 with no previous code
  GifImagePlan shortData = Solid(0, 0, 3, 3, 1);
  shortData.lzw = {0x0C};          // clear, then one pixel of colour 1, no end code
  GifImagePlan noClear = Solid(0, 0, 2, 1, 0);
  // Codes are 3 bits wide, read from the low end. 0x4B gives 011 and 001, and its top two bits
  // join the lowest bit of 0x01 to form 101.
  noClear.lzw = {0x4B, 0x01};      // 3, 1, then the end code (5)
  // The raw byte keeps LzwEncode out of it, so only the code size written to the file is under
  // test.
  auto withCodeSize = [](int size) {
    GifImagePlan plan = Solid(0, 0, 1, 1, 0);
    plan.minCodeSize = size;
    plan.lzw = {0x00};
    return plan;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
  };
  // Input that merely stops after image data has begun is accepted: a missing trailer or too few
  // pixels. A wrong code, an unknown block or a cut inside an extension or colour table is
  // refused, even after a good image.
  const Case cases[] = {
      {"empty", {}, false},
      {"other signature", GifWriter().Header(1, 1, pal, "GIF88a").Image(Solid(0, 0, 1, 1, 0)).Trailer(), false},
      {"no image", GifWriter().Header(1, 1, pal).Trailer(), false},
      {"header only, no trailer", GifWriter().Header(1, 1, pal).NoTrailer(), false},
      {"missing trailer", GifWriter().Header(1, 1, pal).Image(Solid(0, 0, 1, 1, 0)).NoTrailer(), true},
      {"unknown block", GifWriter().Header(1, 1, pal).Image(Solid(0, 0, 1, 1, 0)).Raw({0x55}).Trailer(), false},
      {"code size 1", GifWriter().Header(1, 1, pal).Image(withCodeSize(1)).Trailer(), false},
      {"code size 9", GifWriter().Header(1, 1, pal).Image(withCodeSize(9)).Trailer(), false},
      {"code size 12", GifWriter().Header(1, 1, pal).Image(withCodeSize(12)).Trailer(), false},
      {"code beyond the table", GifWriter().Header(2, 2, pal).Image(beyondTable).Trailer(), false},
      {"code not yet known", GifWriter().Header(2, 2, pal).Image(unknownFirst).Trailer(), false},
      {"data ends early", GifWriter().Header(3, 3, pal).Image(shortData).Trailer(), true},
      {"no leading clear code", GifWriter().Header(2, 1, pal).Image(noClear).Trailer(), true},
      {"huge screen", GifWriter().Header(65535, 65535, pal).Image(Solid(0, 0, 1, 1, 0)).Trailer(), false},
      {"huge frame", GifWriter().Header(8, 8, pal).Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0})
                         .Trailer(), false},
      {"frame larger than the screen", GifWriter().Header(2, 2, pal).Image(Solid(0, 0, 300, 200, 1)).Trailer(), true},
      {"truncated local colour table", GifWriter().Header(1, 1, pal).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87, 1, 2}).NoTrailer(),
       false},
      {"truncated extension", GifWriter().Header(1, 1, pal).Raw({0x21, 0xFE, 10, 'a'}).NoTrailer(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifImage image;
    std::string error;
    EXPECT_EQ(Decode(c.bytes, image, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
    ExpectConsistent(image);
  }

  GifImage image;
  ASSERT_TRUE(Decode(GifWriter().Header(3, 3, pal).Image(shortData).Trailer(), image));
  // Pixels the data never reached are index 0.
  EXPECT_EQ(image.frames[0].indices, std::vector<uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(Decode(GifWriter().Header(2, 1, pal).Image(noClear).Trailer(), image));
  EXPECT_EQ(image.frames[0].indices, std::vector<uint8_t>({3, 1}));
}

TEST(GifDecode, PixelBudgetStopsManyFramesOnALargeScreen) {
  // Each frame costs its own area plus the screen's: half of the budget
  // on screen allows one frame.
  GifWriter writer;
  // The screen has 8388608 pixels, so one frame costs 8388609 and two cost 16777218, just over
  // twice the screen.
  writer.Header(4096, 2048, kFourColours);
  for (int i = 0; i < 3; ++i) writer.Image(Solid(0, 0, 1, 1, 1));
  GifImage image;
  std::string error;
  EXPECT_FALSE(Decode(writer.Trailer(), image, &error));
  // The frame that fitted stays in the image although the decode as a whole fails.
  EXPECT_EQ(image.frames.size(), 1u) << error;
}

}  // namespace
