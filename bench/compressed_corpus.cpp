// Already-compressed files: zlib's deflate (level 6, as gzip and PNG writers
// use by default) of corpus pieces ("gz") and of filtered image rows ("png").
#include "bench/compressed_corpus.h"

#include <algorithm>

#include "bench/workspace.h"

namespace {

// An RGB image with smooth gradients, edges and sensor-like noise, each row
// led by a filter-type byte and filtered with "Sub" (each byte less the one
// three before it), as a PNG writer would make it.
Bytes ImageRows(Random& random, size_t size) {
  uint32_t width = 256 + random.Below(768);
  size_t rowBytes = 1 + size_t(width) * 3;
  size_t height = std::max<size_t>(1, size / rowBytes);
  int slopeX = int(random.Below(7)) - 3, slopeY = int(random.Below(7)) - 3;
  uint32_t edge = random.Below(width);
  Bytes out;
  out.reserve(height * rowBytes);
  Bytes row(size_t(width) * 3);
  for (size_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        int value = int(x) * slopeX / 4 + int(y) * slopeY / 4 + c * 40 + (x > edge ? 90 : 0) +
                    int(random.Below(17)) - 8;
        row[size_t(x) * 3 + size_t(c)] = uint8_t(value);
      }
    out.push_back(1);  // filter type Sub
    for (size_t i = 0; i < row.size(); ++i)
      out.push_back(uint8_t(row[i] - (i >= 3 ? row[i - 3] : 0)));
  }
  return out;
}

}  // namespace

CompressedFiles MakeCompressedFiles(size_t size, uint64_t seed) {
  Random random(seed);
  CompressedFiles files;
  for (uint64_t k = 0; files.bytes.size() < size; ++k) {
    size_t plain = (64u << 10) + random.Below(2u << 20);
    Bytes source = k % 3 == 2 ? ImageRows(random, plain) : MakeCorpus(plain, seed + k);
    Bytes packed = ZlibDeflate(source.data(), source.size(), 6);
    size_t take = std::min(packed.size(), size - files.bytes.size());
    files.bytes.insert(files.bytes.end(), packed.begin(), packed.begin() + long(take));
    files.ends.push_back(files.bytes.size());
  }
  return files;
}
