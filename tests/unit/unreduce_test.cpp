// Unreduce: hand-made streams for the marker, the length and distance
// fields of each factor, the follower sets and the zeros before the first
// output byte; size, input, abort and write endings; round trips through a
// test encoder; damaged entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/unzip.h"
#include "tests/support/bit_writer.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/decoder_run.h"
#include "tests/support/gtest_expectations.h"
#include "tests/support/reduce_encoder.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint8_t kMarker = 144;

int IndexBits(size_t n) {
  int k = 1;
  while ((size_t(1) << k) < n) ++k;
  return k;
}

// A reduced stream: the follower sets, then second-stage bytes, each coded
// against the set of the byte before it (a follower by its index, any
// other byte as a flagged 8-bit value, every byte plain after an empty set).
class ReduceStream {
 public:
  ReduceStream& Set(uint8_t x, std::vector<uint8_t> followers) {
    sets_[x] = std::move(followers);
    return *this;
  }
  ReduceStream& Put(std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) ops_.push_back({false, b});
    return *this;
  }
  ReduceStream& PutText(const std::string& text) { return Put(std::vector<uint8_t>(text.begin(), text.end())); }
  // An index into the current set, sent as it is (it may lie past the set).
  ReduceStream& Index(uint8_t i) {
    ops_.push_back({true, i});
    return *this;
  }
  Bytes Finish() const {
    BitWriter w;
    for (int x = 255; x >= 0; --x) {
      auto it = sets_.find(uint8_t(x));
      if (it == sets_.end()) {
        w.Put(0, 6);
        continue;
      }
      w.Put(uint32_t(it->second.size()), 6);
      for (uint8_t b : it->second) w.Put(b, 8);
    }
    uint8_t last = 0;
    for (const Op& op : ops_) {
      auto it = sets_.find(last);
      const std::vector<uint8_t> none;
      const std::vector<uint8_t>& set = it == sets_.end() ? none : it->second;
      uint8_t b = op.value;
      if (op.index) {
        w.Put(0, 1).Put(op.value, IndexBits(set.size()));
        b = op.value < set.size() ? set[op.value] : 0;
      } else if (set.empty()) {
        w.Put(b, 8);
      } else {
        size_t i = 0;
        while (i < set.size() && set[i] != b) ++i;
        if (i < set.size())
          w.Put(0, 1).Put(uint32_t(i), IndexBits(set.size()));
        else
          w.Put(1, 1).Put(b, 8);
      }
      last = b;
    }
    return w.Finish();
  }

 private:
  struct Op {
    bool index;
    uint8_t value;
  };
  std::map<uint8_t, std::vector<uint8_t>> sets_;
  std::vector<Op> ops_;
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// 0, 1, 2, ... 250, 0, 1, ...: no byte 144 is needed to tell positions apart.
Bytes Pattern(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i % 131);
  return out;
}

Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(to)); }

struct StreamCase {
  const char* name;
  uint16_t method;
  Bytes stream;
  int32_t uncompSize;
  Bytes output;
};

std::vector<StreamCase> StreamCases() {
  std::vector<StreamCase> cases;
  cases.push_back({"144 0 is a literal 144 counted once", 5,
                   ReduceStream().Put({'a', kMarker, 0, 'b'}).Finish(), 3, Bytes{'a', kMarker, 'b'}});
  // Factor 1: 7 length bits. All ones read a further length byte.
  cases.push_back({"factor 1, V 127 reads a length byte", 2,
                   ReduceStream().Put({'q', kMarker, 127, 10, 0}).Finish(), 141, Repeat('q', 141)});
  cases.push_back({"factor 1, V 255: length byte and distance bit", 2,
                   ReduceStream().Put(Pattern(300)).Put({kMarker, 255, 0, 43}).Finish(), 430,
                   Concat({Pattern(300), Slice(Pattern(300), 0, 130)})});
  cases.push_back({"factor 1, V 126 reads no length byte", 2,
                   ReduceStream().Put({'q', kMarker, 126, 0, 'z'}).Finish(), 131,
                   Concat({Repeat('q', 130), Text("z")})});
  cases.push_back({"factor 2, V 255", 3,
                   ReduceStream().Put(Pattern(1024)).Put({kMarker, 255, 2, 255}).Finish(), 1024 + 68,
                   Concat({Pattern(1024), Slice(Pattern(1024), 0, 68)})});
  cases.push_back({"factor 3, V 0xE1 (length 1 + 3, distance 7 x 256 + 9 + 1)", 4,
                   ReduceStream().Put(Pattern(2000)).Put({kMarker, 0xE1, 9}).Finish(), 2004,
                   Concat({Pattern(2000), Slice(Pattern(2000), 2000 - 1802, 2000 - 1798)})});
  cases.push_back({"factor 4, largest distance 4096", 5,
                   ReduceStream().Put(Pattern(4096)).Put({kMarker, 0xF5, 0xFF}).Finish(), 4104,
                   Concat({Pattern(4096), Slice(Pattern(4096), 0, 8)})});
  cases.push_back({"factor 4, distance 1 repeats one byte", 5,
                   ReduceStream().Put({'x', kMarker, 0x0F, 200, 0}).Finish(), 219, Repeat('x', 219)});
  // Before the first full window, data before the entry's start reads as 0.
  cases.push_back({"copy wholly before the first byte", 5,
                   ReduceStream().Put({'a', kMarker, 0x01, 4}).Finish(), 5,
                   Bytes{'a', 0, 0, 0, 0}});
  cases.push_back({"copy partly before the first byte", 5,
                   ReduceStream().Put({'a', 'b', kMarker, 0x01, 2}).Finish(), 6,
                   Bytes{'a', 'b', 0, 'a', 'b', 0}});
  cases.push_back({"a copy past the size is made whole", 5,
                   ReduceStream().Put({'a', kMarker, 0x07, 0}).Finish(), 3, Repeat('a', 11)});
  cases.push_back({"size 0 reads the sets and writes nothing", 5,
                   ReduceStream().Set('a', {'b'}).Finish(), 0, {}});
  // A set of 3 uses 2-bit indices; index 3 is the empty slot, byte 0.
  cases.push_back({"set of 3 followers", 5,
                   ReduceStream().Set('a', {'b', 'c', 'd'}).PutText("a").Index(2).PutText("a").Index(3)
                       .PutText("a").PutText("c").PutText("a").PutText("z").Finish(),
                   8, Bytes{'a', 'd', 'a', 0, 'a', 'c', 'a', 'z'}});
  cases.push_back({"set of 1 follower", 5,
                   ReduceStream().Set('a', {'b'}).PutText("abab").PutText("a").Index(1).Finish(), 6,
                   Bytes{'a', 'b', 'a', 'b', 'a', 0}});
  cases.push_back({"set of 63 followers", 5,
                   ReduceStream().Set('a', Pattern(63)).PutText("a").Index(62).PutText("a").Put({100}).Finish(), 4,
                   Bytes{'a', 62, 'a', 100}});
  // Marker, length and distance bytes choose the set of the next byte.
  cases.push_back({"marker and distance bytes select the next set", 5,
                   ReduceStream().Set(kMarker, {0x01}).Set(5, {'Q'}).Set('d', {'z'})
                       .PutText("abcdef").Put({kMarker, 0x01, 5}).PutText("Q").Finish(),
                   11, Text("abcdefabcdQ")});
  return cases;
}

LegacyOutcome Decode(uint16_t method, const Bytes& stream, LegacyRun run) {
  TempFolder folder;
  return RunLegacyDecoder(folder, method, stream, run);
}

TEST(Unreduce, HandMadeStreams) {
  for (const StreamCase& c : StreamCases()) {
    LegacyRun run;
    run.uncompSize = c.uncompSize;
    run.slideFill = 0xEE;  // zeros before the first byte come from ZeroFill, not from Slide
    LegacyOutcome out = Decode(c.method, c.stream, run);
    EXPECT_EQ(out.result, uzOk) << c.name;
    EXPECT_EQ(out.output, c.output) << c.name;
  }
}

TEST(Unreduce, RoundTripsEveryFactor) {
  std::string text;
  for (int i = 0; i < 2500; ++i)
    text += "reduced line " + std::to_string(i * 37 % 311) + ": \x90 marker and text\n";
  Bytes data = Concat({Text(text), NoiseBytes(5000, 9), Repeat(kMarker, 700), Pattern(40000)});
  // Capped frequent-follower sets, and the benchmark's settings (runs of 4
  // on, the cheapest set sizes, which may hold followers never seen).
  std::vector<ReduceOptions> variants;
  for (int followers : {0, 3, 31, 63}) {
    ReduceOptions options;
    options.maxFollowers = followers;
    variants.push_back(options);
  }
  ReduceOptions cheapest;
  cheapest.shortestRun = 4;
  cheapest.searchSteps = 24;
  cheapest.followers = ReduceOptions::Followers::Cheapest;
  variants.push_back(cheapest);
  for (int factor = 1; factor <= 4; ++factor) {
    for (ReduceOptions options : variants) {
      options.factor = factor;
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", followers "
                                      << (options.followers == ReduceOptions::Followers::Cheapest
                                              ? std::string("cheapest")
                                              : std::to_string(options.maxFollowers)));
      LegacyRun run;
      run.uncompSize = int32_t(data.size());
      LegacyOutcome out =
          Decode(uint16_t(factor + 1), ReduceEncode(data.data(), data.size(), options), run);
      EXPECT_EQ(out.result, uzOk);
      EXPECT_EQ(out.output, data);
    }
  }
}

// A short input is no error for this method: the loop just ends, and the
// short output is left to the CRC check.
TEST(Unreduce, EndOfInputEndsQuietly) {
  Bytes data = NoiseBytes(30000, 5);
  Bytes stream = ReduceEncode(data, 4);
  stream.resize(stream.size() / 2);
  LegacyRun run;
  run.trailer = 0;  // the file ends with the data
  run.uncompSize = int32_t(data.size());
  LegacyOutcome out = Decode(5, stream, run);
  EXPECT_EQ(out.result, uzOk);
  ASSERT_GT(out.output.size(), 10000u);
  ASSERT_LT(out.output.size(), 20000u);
  EXPECT_TRUE(std::equal(out.output.begin(), out.output.begin() + 10000, data.begin()));
}

TEST(Unreduce, AbortIsNotWatched) {
  Bytes data = Pattern(20000);
  LegacyRun run;
  run.uncompSize = int32_t(data.size());
  run.abort = true;
  LegacyOutcome out = Decode(5, ReduceEncode(data, 4), run);
  EXPECT_EQ(out.result, uzOk);
  EXPECT_EQ(out.output, data);
}

// The window is written in blocks of 16384 bytes, then the rest.
TEST(Unreduce, WriteFailuresEndWithWriteError) {
  Bytes data = Pattern(40000);
  Bytes stream = ReduceEncode(data, 2);
  for (int failAfter : {0, 1, 2}) {
    LegacyRun run;
    run.uncompSize = int32_t(data.size());
    run.failWriteAfter = failAfter;
    LegacyOutcome out = Decode(3, stream, run);
    EXPECT_EQ(out.result, uzWriteError) << failAfter;
    EXPECT_EQ(out.output.size(), size_t(16384 * failAfter)) << failAfter;
  }
}

TEST(Unreduce, EntriesExtractThroughUnzipEntry) {
  TempFolder folder;
  std::vector<ZipEntryPlan> entries;
  for (int factor = 1; factor <= 4; ++factor) {
    ZipEntryPlan plan;
    plan.name = "r" + std::to_string(factor);
    plan.method = uint16_t(factor + 1);
    plan.data = Concat({Text("reduce " + std::to_string(factor)), Pattern(3000 * factor)});
    plan.compressed = ReduceEncode(plan.data, factor);
    if (factor == 3) plan.descriptor = Descriptor::WithSignature;
    entries.push_back(plan);
  }
  ExpectEntriesExtract(folder, entries);
}

TEST(Unreduce, DamagedEntriesEndWithAResultCode) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "reduce " + std::to_string(i % 13) + " ";
  Bytes data = Text(text);
  for (int factor : {1, 4}) {
    LegacyDamageEntry entry{uint16_t(factor + 1), 0, data, ReduceEncode(data, factor, 7)};
    EXPECT_EQ(SweepDamagedEntry(entry, 1500, 21 + factor), "") << factor;
  }
}

// Unreduce itself stops quietly when its input runs out; UnzipEntry turns
// that into uzReadError, so a truncated entry (with a data descriptor, whose
// CRC-32 may come from whatever the buffer held) never ends as uzOk.
TEST(Unreduce, TruncatedEntryWithADescriptorIsAReadError) {
  Bytes data = Pattern(30000);
  for (bool deferred : {false, true}) {
    const Bytes compressed = ReduceEncode(data, 4);
    for (size_t keep : {size_t(0), size_t(10), compressed.size() / 2, compressed.size() - 1}) {
      SCOPED_TRACE(testing::Message() << keep << (deferred ? " deferred" : ""));
      TempFolder folder;
      ZipEntryPlan plan;
      plan.name = "r.bin";
      plan.method = 5;
      plan.data = data;
      plan.compressed = compressed;
      plan.descriptor = Descriptor::WithSignature;
      plan.sizesInLocalHeader = !deferred;
      Bytes zip = BuildZip({plan});
      zip.resize(30 + plan.name.size() + keep);
      folder.Write("a.zip", zip);
      const TDirectoryRecord sizes = {plan.compressed.size(), data.size(), ReferenceCrc32(data)};
      EXPECT_EQ(UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine("r.bin").c_str(), 0, 0, 0,
                           0, deferred ? &sizes : nullptr),
                uzReadError);
      EXPECT_FALSE(folder.Exists("r.bin"));
    }
  }
}

}  // namespace
