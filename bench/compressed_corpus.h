// Files whose bytes are already compressed, as archives of .gz and .png files
// hold them: deflate streams of generated text, records and images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/corpus.h"

struct CompressedFiles {
  Bytes bytes;               // the files one after another
  std::vector<size_t> ends;  // where each file ends in `bytes`
};

// At least `size` bytes of such files (the last one cut to fit), the same
// for the same seed.
CompressedFiles MakeCompressedFiles(size_t size, uint64_t seed = 20240602);
