// Inflate's fast loop, with each accumulator width (on x86-64 the 64-bit one
// with and without BMI2, on i686 the 32-bit one with SSE2 and BMI2, SSE2
// alone or neither), against the plain rules (the fast loop off: every code
// through the engine's own bit input and the block's decode tables): the
// same result, output, drains and reports with the input read, window and
// place in the input, over streams of dynamic blocks with short and long
// codes (sub-tables in both wide tables, incomplete distance codes), fixed
// and stored blocks, cut, failing and aborted at many points, and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "engine/decoders.h"
#include "engine/deflate_format.h"
#include "engine/engine_seams.h"
#include "engine/engine_state.h"
#include "engine/inflate_fast.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_comparison.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

namespace {

constexpr uint32_t kAllExtensions = kFastLoopSse2 | kFastLoopBmi2;

template <TFastLoop kLoop, uint32_t kExtensions = kAllExtensions>
int32_t InflateWith() {
  TEngineSeams& seams = TestSeams<TEngineSeams>();
  seams.fastLoop = kLoop;
  seams.fastLoopExtensions = kExtensions;
  const int32_t result = Inflate();
  seams.fastLoop = TFastLoop::Native;
  seams.fastLoopExtensions = kAllExtensions;
  return result;
}

// On x86-64 the 64-bit loop runs with BMI2 where the processor has it, and
// without; on i686 the 32-bit loop with SSE2 and BMI2, with SSE2 alone and
// with neither, as far as the processor has them (the loop of the other
// width has one form).
struct LoopUnderTest {
  const char* name;
  int32_t (*inflate)();
};
const LoopUnderTest kFastLoops[] = {
    {"64-bit", InflateWith<TFastLoop::Wide>},
#if !defined(__i386__)
    {"64-bit without BMI2", InflateWith<TFastLoop::Wide, kFastLoopSse2>},
#endif
    {"32-bit", InflateWith<TFastLoop::Narrow>},
#if defined(__i386__)
    {"32-bit with SSE2 alone", InflateWith<TFastLoop::Narrow, kFastLoopSse2>},
    {"32-bit without SSE2", InflateWith<TFastLoop::Narrow, 0>},
#endif
};

// Huffman code lengths for `weights` (0: no code), no longer than 15 bits:
// the weights are flattened until the code fits. A lone code has 1 bit.
std::vector<uint16_t> CodeLengths(std::vector<uint64_t> weights) {
  for (;;) {
    struct Node {
      uint64_t weight;
      int index;  // below weights.size(): a symbol; otherwise an inner node
    };
    auto heavier = [](const Node& a, const Node& b) { return a.weight > b.weight; };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    std::vector<int> parent(2 * weights.size(), -1);
    int next = int(weights.size());
    for (size_t s = 0; s < weights.size(); ++s)
      if (weights[s] != 0) queue.push({weights[s], int(s)});
    std::vector<uint16_t> lengths(weights.size(), 0);
    if (queue.size() == 1) {
      lengths[size_t(queue.top().index)] = 1;
      return lengths;
    }
    while (queue.size() > 1) {
      Node a = queue.top();
      queue.pop();
      Node b = queue.top();
      queue.pop();
      parent[size_t(a.index)] = parent[size_t(b.index)] = next;
      queue.push({a.weight + b.weight, next++});
    }
    uint16_t longest = 0;
    for (size_t s = 0; s < weights.size(); ++s) {
      if (weights[s] == 0) continue;
      for (int at = parent[s]; at >= 0; at = parent[size_t(at)]) ++lengths[s];
      longest = std::max(longest, lengths[s]);
    }
    if (longest <= kMaxCodeBits) return lengths;
    for (uint64_t& w : weights)
      if (w != 0) w = (w >> 1) | 1;
  }
}

// Weights of `count` symbols, some of them unused: even, or falling steeply
// from a random first symbol so that the rare ones get long codes.
std::vector<uint64_t> Weights(size_t count, double steepness, std::mt19937& random) {
  std::vector<uint64_t> weights(count, 0);
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  const size_t used = 1 + random() % count;
  for (size_t rank = 0; rank < used; ++rank)
    weights[order[rank]] = uint64_t(1e9 / std::pow(double(rank + 1), steepness)) + 1;
  return weights;
}

// A symbol drawn with the given weights, or half of the time any symbol
// with a weight: the rare symbols, whose codes are long, come often too.
size_t Draw(const std::vector<uint64_t>& weights, std::mt19937_64& random) {
  const bool even = random() % 2 == 0;
  uint64_t total = 0;
  for (uint64_t w : weights) total += even ? w != 0 : w;
  uint64_t pick = random() % total;
  if (even) {
    for (size_t s = 0;; ++s)
      if (weights[s] != 0 && pick-- == 0) return s;
  }
  for (size_t s = 0;; ++s) {
    if (pick < weights[s]) return s;
    pick -= weights[s];
  }
}

// A dynamic block of `tokens` codes drawn from random codes (the end of
// block always has one); some distance codes are left incomplete.
void PutRandomDynamicBlock(DeflateBitWriter& w, bool last, size_t tokens, std::mt19937& random,
                           Bytes& content) {
  std::vector<uint64_t> litWeights = Weights(286, (random() % 30) / 10.0, random);
  litWeights[256] = std::max<uint64_t>(litWeights[256], 1);
  std::vector<uint64_t> distWeights = Weights(30, (random() % 40) / 10.0, random);
  std::vector<uint16_t> litLengths = CodeLengths(litWeights);
  std::vector<uint16_t> distLengths = CodeLengths(distWeights);
  if (random() % 4 == 0) {  // one code made longer: the code is incomplete
    for (uint16_t& length : distLengths)
      if (length != 0 && length < kMaxCodeBits) {
        ++length;
        break;
      }
  }
  litWeights[256] = 0;  // the end of block comes last, once
  bool anyCode = false;
  for (uint64_t weight : litWeights) anyCode |= weight != 0;
  std::mt19937_64 draw(random());
  std::vector<DeflateToken> list;
  for (size_t t = 0; anyCode && t < tokens; ++t) {
    const size_t symbol = Draw(litWeights, draw);
    if (symbol < 256) {
      list.push_back(Literal(uint8_t(symbol)));
      continue;
    }
    const size_t lengthIndex = symbol - 257;
    uint32_t lengthSpan = 1u << kLengthExtra[lengthIndex];
    if (symbol == 284) lengthSpan -= 1;  // 258 has a symbol of its own
    const int length = int(kLengthBase[lengthIndex] + draw() % lengthSpan);
    const size_t distSymbol = Draw(distWeights, draw);
    const int distance = int(kDistBase[distSymbol] + draw() % (1u << kDistExtra[distSymbol]));
    list.push_back(Match(length, distance));
  }
  PrefixCode lit(litLengths), dist(distLengths);
  PutDynamicHeader(w, last, lit, dist);
  PutTokens(w, lit, dist, list);
  const Bytes expanded = Expand(list, content);
  content = expanded;
}

// Streams of one to six blocks of every type; dynamic blocks from a few
// codes to tens of thousands, so that block ends and input-block edges fall
// everywhere in the codes.
std::vector<Bytes> MixedStreams(std::vector<Bytes>& contents) {
  std::mt19937 random(1951);
  std::vector<Bytes> streams;
  const size_t kTokenCounts[] = {0, 1, 7, 150, 1200, 5000, 16000};
  for (int s = 0; s < 18; ++s) {
    DeflateBitWriter w;
    Bytes content;
    const size_t blocks = 1 + random() % 6;
    for (size_t b = 0; b < blocks; ++b) {
      const bool last = b + 1 == blocks;
      const uint32_t kind = random() % 8;
      if (kind == 0) {
        Bytes data(random() % 3000);
        for (uint8_t& byte : data) byte = uint8_t(random());
        w.Stored(last, data);
        content.insert(content.end(), data.begin(), data.end());
      } else if (kind == 1) {
        std::vector<DeflateToken> list;
        for (size_t t = random() % 2000; t > 0; --t)
          list.push_back(random() % 3 == 0 ? Match(3 + int(random() % 256), 1 + int(random() % 32768))
                                           : Literal(uint8_t(random())));
        w.Header(last, 1);
        PutTokens(w, PrefixCode::FixedLiteralLength(), PrefixCode::FixedDistance(), list);
        content = Expand(list, content);
      } else {
        PutRandomDynamicBlock(w, last, kTokenCounts[random() % 7], random, content);
      }
    }
    streams.push_back(w.Finish());
    contents.push_back(content);
  }
  return streams;
}

// The place in the input where a run stopped, bit by bit: the slow path
// keeps fetched bytes in the accumulator that the fast loop gives back.
struct InputPlace {
  int64_t bit;
  uint32_t nextBits;  // the bits held of the next byte
};
InputPlace PlaceOf(const TEngineView& v) {
  const uint32_t partial = v.BitCount & 7u;
  return {int64_t(v.InPos) * 8 - v.BitCount, v.BitBuf & ((1u << partial) - 1)};
}

// `fast` shows what `plain` shows. After an invalid code nothing reads the
// input any more, and the slow path has taken part of the code's bits.
void ExpectSameRun(const RunResult& plain, const RunResult& fast, const std::string& where) {
  EXPECT_EQ(fast.result, plain.result) << where;
  EXPECT_EQ(fast.output, plain.output) << where;
  EXPECT_EQ(fast.events, plain.events) << where;
  EXPECT_EQ(fast.window, plain.window) << where;
  TEngineView expected = plain.state;
  expected.InPos = fast.state.InPos;
  expected.BitCount = fast.state.BitCount;
  expected.BitBuf = fast.state.BitBuf;
  EXPECT_EQ(fast.state.Differences(expected), "") << where;
  if (plain.result != uzArchiveError) {
    const InputPlace p = PlaceOf(plain.state), f = PlaceOf(fast.state);
    EXPECT_EQ(f.bit, p.bit) << where;
    EXPECT_EQ(f.nextBits, p.nextBits & ((1u << (fast.state.BitCount & 7u)) - 1)) << where;
  }
}

class InflateFastLoopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TestSeams<TEngineSeams>().fastLoop = TFastLoop::Native;
    TestSeams<TEngineSeams>().fastLoopExtensions = kAllExtensions;
    Platform::TestHooks() = Platform::Hooks();
    Platform::ResetFaults();
  }
  TempFolder folder_;
};

TEST_F(InflateFastLoopTest, EachWidthShowsWhatThePlainRulesShow) {
  std::vector<Bytes> contents;
  const std::vector<Bytes> streams = MixedStreams(contents);
  std::mt19937 random(13);
  std::vector<bool> resultsSeen(8, false);
  std::vector<uint8_t> window;
  for (size_t s = 0; s < streams.size(); ++s) {
    std::vector<Condition> conditions = ConditionsFor(streams[s].size(), random);
    std::shuffle(conditions.begin() + 1, conditions.end(), random);
    conditions.resize(std::min<size_t>(conditions.size(), 20));
    for (const Condition& c : conditions) {
      const RunResult plain =
          RunDecoder(folder_, streams[s], c, InflateWith<TFastLoop::Off>, window);
      if (c.Nothing()) {  // the model itself: an intact stream decodes to its content
        EXPECT_EQ(plain.result, uzOk) << "stream " << s;
        EXPECT_EQ(plain.output, contents[s]) << "stream " << s;
      }
      for (const LoopUnderTest& loop : kFastLoops) {
        const RunResult fast = RunDecoder(folder_, streams[s], c, loop.inflate, window);
        ExpectSameRun(plain, fast,
                      std::string(loop.name) + ", stream " + std::to_string(s) + " (" +
                          std::to_string(streams[s].size()) + " bytes), " + c.Describe());
      }
      if (plain.result >= 0 && plain.result < int32_t(resultsSeen.size()))
        resultsSeen[size_t(plain.result)] = true;
      if (::testing::Test::HasFailure()) return;  // one case's report is enough
    }
  }
  for (int32_t code : {uzOk, uzReadError, uzWriteError, uzAborted})
    EXPECT_TRUE(resultsSeen[size_t(code)]) << ResultName(code);
}

// Flipped bits make invalid codes, distances before the output, blocks that
// end early or late: the fast loop stops where the plain rules stop.
TEST_F(InflateFastLoopTest, DamagedStreamsEndAsUnderThePlainRules) {
  std::vector<Bytes> contents;
  const std::vector<Bytes> streams = MixedStreams(contents);
  std::mt19937 random(1996);
  std::vector<uint8_t> window;
  for (int trial = 0; trial < 160; ++trial) {
    const size_t s = random() % streams.size();
    Bytes stream = streams[s];
    for (int flips = 1 + int(random() % 4); flips > 0; --flips)
      stream[random() % stream.size()] ^= uint8_t(1u << (random() % 8));
    const Condition intact;
    const RunResult plain = RunDecoder(folder_, stream, intact, InflateWith<TFastLoop::Off>, window);
    for (const LoopUnderTest& loop : kFastLoops) {
      const RunResult fast = RunDecoder(folder_, stream, intact, loop.inflate, window);
      ExpectSameRun(plain, fast,
                    std::string(loop.name) + ", trial " + std::to_string(trial) + ", stream " +
                        std::to_string(s));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
