// Replays a fuzz target over files and folders (recursively, in name order),
// so that any compiler builds the targets and their corpora run as tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    // Absolute: the targets change the current folder as the engine does.
    fs::path path = fs::absolute(argv[i], error);
    if (fs::is_directory(path, error)) {
      for (const auto& item : fs::recursive_directory_iterator(path, error))
        if (item.is_regular_file()) inputs.push_back(item.path());
    } else if (fs::is_regular_file(path, error)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Announced first, so that a crash names the input that caused it.
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.string().c_str(), bytes.size());
    // A null pointer for an empty input, as libFuzzer passes it.
    LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  }
  std::printf("replay: %zu inputs run\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
