// Corpus generation: pieces of word text, record tables and machine-code-like
// bytes, and random bytes standing for data that is already compressed.
#include "bench/corpus.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Words made of syllables, drawn with a skew so that a few words are common
// and most are rare, as in prose; lines wrap near 72 columns.
class TextMaker {
 public:
  explicit TextMaker(Random& random) : random_(random) {
    static const char* const kSyllables[] = {
        "la", "re", "mi", "do", "so", "ta", "ne", "ri", "pa", "lo", "qu", "en", "on", "ar",
        "is", "te", "ve", "ch", "ou", "an", "es", "ai", "ti", "ra", "ma", "li", "se", "de",
        "co", "tr", "bl", "st", "ph", "gu", "eu", "in", "ur", "el", "al", "um"};
    constexpr int kCount = sizeof kSyllables / sizeof kSyllables[0];
    for (int i = 0; i < 6000; ++i) {
      std::string word;
      int syllables = 1 + int(random_.Below(4));
      for (int s = 0; s < syllables; ++s) word += kSyllables[random_.Below(kCount)];
      words_.push_back(word);
    }
  }

  void Append(Bytes& out, size_t count) {
    size_t end = out.size() + count;
    while (out.size() < end) {
      int sentence = 4 + int(random_.Below(16));
      for (int i = 0; i < sentence && out.size() < end; ++i) {
        std::string word = Word();
        if (i == 0) word[0] = char(word[0] - 'a' + 'A');
        if (random_.Below(40) == 0) word = std::to_string(random_.Below(100000));
        Put(out, end, word);
        if (i + 1 < sentence) Put(out, end, random_.Below(9) == 0 ? ", " : " ");
      }
      Put(out, end, random_.Below(6) == 0 ? ".\n\n" : ". ");
    }
  }

 private:
  std::string Word() {
    double u = random_.Unit();
    return words_[size_t(double(words_.size()) * u * u * u)];
  }
  void Put(Bytes& out, size_t end, const std::string& text) {
    for (char c : text) {
      if (out.size() >= end) return;
      if (c == ' ' && column_ > 72) {
        out.push_back('\n');
        column_ = 0;
        continue;
      }
      out.push_back(uint8_t(c));
      column_ = (c == '\n') ? 0 : column_ + 1;
    }
  }

  Random& random_;
  std::vector<std::string> words_;
  int column_ = 0;
};

// Fixed-size records (counters, slowly moving values, a few names) and
// stretches of instruction-like bytes with recurring patterns.
void AppendBinary(Random& random, Bytes& out, size_t count) {
  static const char kNames[8][8] = {"alpha", "bravo", "delta", "gamma",
                                    "kilo",  "oscar", "tango", "zulu"};
  size_t end = out.size() + count;
  uint32_t id = random.Below(1000), time = random.Below(1u << 30);
  int32_t x = 0, y = 0;
  while (out.size() < end) {
    if (random.Below(2) == 0) {
      for (int r = 0; r < 512; ++r) {
        uint8_t record[24] = {};
        id += 1;
        time += random.Below(1000);
        x += int32_t(random.Below(41)) - 20;
        y += int32_t(random.Below(7)) - 3;
        for (int k = 0; k < 4; ++k) record[k] = uint8_t(id >> (8 * k));
        for (int k = 0; k < 4; ++k) record[4 + k] = uint8_t(time >> (8 * k));
        record[8] = uint8_t(x); record[9] = uint8_t(x >> 8);
        record[10] = uint8_t(y); record[11] = uint8_t(y >> 8);
        record[12] = uint8_t(random.Below(8));
        const char* name = kNames[random.Below(8)];
        for (int k = 0; k < 7 && name[k]; ++k) record[13 + k] = uint8_t(name[k]);
        if (random.Below(16) == 0) record[20] = uint8_t(random.Below(256));
        out.insert(out.end(), record, record + 24);
      }
    } else {
      static const uint8_t kPatterns[6][6] = {{0x55, 0x48, 0x89, 0xE5, 0x41, 0x57},
                                              {0x48, 0x8B, 0x45, 0xF8, 0x48, 0x83},
                                              {0xE8, 0x00, 0x00, 0x00, 0x00, 0x90},
                                              {0x0F, 0x1F, 0x44, 0x00, 0x00, 0xC3},
                                              {0x89, 0x7D, 0xFC, 0x8B, 0x45, 0xFC},
                                              {0x48, 0x85, 0xC0, 0x74, 0x0A, 0xEB}};
      for (int i = 0; i < 2048; ++i) {
        uint32_t choice = random.Below(10);
        if (choice < 6) {
          const uint8_t* p = kPatterns[choice];
          out.insert(out.end(), p, p + 2 + random.Below(5));
        } else {
          out.push_back(uint8_t(random.Below(choice == 9 ? 256 : 16)));
        }
      }
    }
  }
  out.resize(end);
}

void AppendRandom(Random& random, Bytes& out, size_t count) {
  size_t end = out.size() + count;
  while (out.size() < end) {
    uint64_t v = random.Next();
    for (int k = 0; k < 8 && out.size() < end; ++k) out.push_back(uint8_t(v >> (8 * k)));
  }
}

}  // namespace

Bytes MakeCorpus(size_t size, uint64_t seed, CorpusKind kind) {
  Random random(seed);
  TextMaker text(random);
  Bytes out;
  out.reserve(size);
  // In pieces of 64 KB to 2 MB; the mix is half text, a third binary, a
  // sixth incompressible.
  enum Piece { kText, kBinary, kRandom };
  static const Piece kMixedCycle[6] = {kText, kBinary, kText, kRandom, kBinary, kText};
  for (int piece = 0; out.size() < size; ++piece) {
    size_t count = std::min<size_t>(size - out.size(), (64u << 10) + random.Below(2u << 20));
    const Piece next = kind == CorpusKind::Text     ? kText
                       : kind == CorpusKind::Binary ? kBinary
                                                    : kMixedCycle[piece % 6];
    switch (next) {
      case kText: text.Append(out, count); break;
      case kBinary: AppendBinary(random, out, count); break;
      case kRandom: AppendRandom(random, out, count); break;
    }
  }
  return out;
}
