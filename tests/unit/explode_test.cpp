// Explode: the four variants through a test encoder, the code-length lists
// and their failures, the lookup width switch, the window copy corners
// (zeros before the first byte, runs, splits at the window's end), the
// endings by size, input, abort and write failure, and damaged entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/unzip.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/decoder_run.h"
#include "tests/support/gtest_expectations.h"
#include "tests/support/implode_encoder.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint16_t kAllVariants[] = {0, kImplode8k, kImplodeLiteralTree, kImplode8k | kImplodeLiteralTree};

std::string VariantName(uint16_t flags) {
  return std::string((flags & kImplode8k) ? "8 KB" : "4 KB") +
         ((flags & kImplodeLiteralTree) ? ", 3 trees" : ", 2 trees");
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Text with near and far repeats (up to 8 KB back), then noise.
Bytes SampleData(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i)
    text += "imploded line " + std::to_string(i * 7919 % 4001) + " repeats, and " +
            std::to_string(i % 97) + " more words\n";
  return Concat({Text(text), NoiseBytes(9000, 17), Text(text.substr(0, 20000))});
}

LegacyOutcome Decode(const Bytes& stream, uint16_t flags, int32_t uncompSize, LegacyRun run = {}) {
  TempFolder folder;
  run.flags = flags;
  run.uncompSize = uncompSize;
  return RunLegacyDecoder(folder, 6, stream, run);
}

// A code of 64 symbols with one length of 1 (sent as list byte 0x00) and a
// run of sixteen lengths of 16 (list byte 0xFF): 1-9 once each, 20 of 14, 13
// of 15 and 22 of 16.
std::vector<uint8_t> DeepLengths() {
  std::vector<uint8_t> lengths;
  for (int l = 1; l <= 9; ++l) lengths.push_back(uint8_t(l));
  lengths.insert(lengths.end(), 20, 14);
  lengths.insert(lengths.end(), 13, 15);
  lengths.insert(lengths.end(), 22, 16);
  return lengths;
}

// 256 literals reaching 16 bits: lengths 1 to 8 once each, 8 of 15 and 240
// of 16.
std::vector<uint8_t> DeepLiteralLengths() {
  std::vector<uint8_t> lengths;
  for (int l = 1; l <= 8; ++l) lengths.push_back(uint8_t(l));
  lengths.insert(lengths.end(), 8, 15);
  lengths.insert(lengths.end(), 240, 16);
  return lengths;
}

TEST(Explode, EveryVariantRoundTripsThroughTheTestEncoder) {
  Bytes data = SampleData(2500);
  ImplodeTrees deep = DefaultImplodeTrees();
  deep.literal = DeepLiteralLengths();
  deep.length = DeepLengths();
  deep.distance = DeepLengths();
  for (uint16_t flags : kAllVariants) {
    for (const ImplodeTrees& trees : {DefaultImplodeTrees(), deep}) {
      SCOPED_TRACE(VariantName(flags) + (trees.length == deep.length ? ", deep trees" : ""));
      LegacyOutcome out = Decode(ImplodeEncode(data, flags, trees), flags, int32_t(data.size()));
      EXPECT_EQ(out.result, uzOk);
      EXPECT_TRUE(out.output == data);
      EXPECT_EQ(out.crc, ReferenceCrc32(data));
    }
  }
}

TEST(Explode, ListBytesZeroAndFFAreOneLengthOneAndSixteenLengthsSixteen) {
  Bytes list = EncodeCodeLengths(DeepLengths());
  ASSERT_EQ(list[1], 0x00);  // the first run: one length of 1
  ASSERT_NE(std::find(list.begin(), list.end(), 0xFF), list.end());
  ImplodeTrees trees = DefaultImplodeTrees();
  trees.distance = DeepLengths();
  Bytes data = SampleData(300);
  LegacyOutcome out = Decode(ImplodeEncode(data, kImplode8k, trees), kImplode8k, int32_t(data.size()));
  EXPECT_EQ(out.result, uzOk);
  EXPECT_TRUE(out.output == data);
}

struct ListCase {
  const char* name;
  uint16_t flags;
  Bytes lists;  // the code-length lists; a valid body follows when they are
};

Bytes Lists(std::initializer_list<Bytes> parts) { return Concat(parts); }
Bytes Runs(uint8_t count, uint8_t byte) {
  Bytes out{uint8_t(count - 1)};
  out.insert(out.end(), count, byte);
  return out;
}
const Bytes kSixtyFourOf6 = Runs(4, 0xF5);  // a complete 64-code tree of 6-bit codes

TEST(Explode, BadCodeLengthListsAreArchiveErrors) {
  const std::vector<ListCase> cases = {
      {"a first byte 0 is a list of one byte, too short for 64 codes", 0,
       Lists({Bytes{0x00, 0xF5}, kSixtyFourOf6})},
      {"a list that stops short", 0, Lists({Runs(3, 0xF5), kSixtyFourOf6})},
      {"a list that overshoots 64", 0, Lists({Bytes{4, 0xF5, 0xF5, 0xF5, 0xF5, 0x00}, kSixtyFourOf6})},
      {"a literal list that overshoots 256", kImplodeLiteralTree,
       Lists({Concat({Bytes{16}, Bytes(16, 0xF7), Bytes{0x00}}), kSixtyFourOf6, kSixtyFourOf6})},
      {"an overshoot inside the last run", kImplodeLiteralTree,
       Lists({Concat({Bytes{16}, Bytes(15, 0xF7), Bytes{0xE7, 0x17}}), kSixtyFourOf6, kSixtyFourOf6})},
      {"an incomplete length code", 0, Lists({Runs(4, 0xF6), kSixtyFourOf6})},
      {"an incomplete distance code after a good length code", 0, Lists({kSixtyFourOf6, Runs(4, 0xF6)})},
      {"an oversubscribed code", 0, Lists({Runs(4, 0xF0), kSixtyFourOf6})},
      {"an incomplete literal code", kImplodeLiteralTree,
       Lists({Runs(16, 0xF8), kSixtyFourOf6, kSixtyFourOf6})},
      {"a bad length code after a good literal code", kImplodeLiteralTree | kImplode8k,
       Lists({Runs(16, 0xF7), Runs(4, 0xF0), kSixtyFourOf6})},
  };
  for (const ListCase& c : cases) {
    Bytes stream = Concat({c.lists, Bytes(64, 0xAA)});
    LegacyOutcome out = Decode(stream, c.flags, 100);
    EXPECT_EQ(out.result, uzArchiveError) << c.name;
    EXPECT_TRUE(out.output.empty()) << c.name;
  }
}

// The trees are read and built even when nothing is to be written.
TEST(Explode, SizeZeroReadsTheListsAndWritesNothing) {
  Bytes good = ImplodeEncode(Text("x"), kImplodeLiteralTree);
  LegacyOutcome out = Decode(good, kImplodeLiteralTree, 0);
  EXPECT_EQ(out.result, uzOk);
  EXPECT_TRUE(out.output.empty());
  EXPECT_EQ(Decode(Lists({Runs(4, 0xF6), kSixtyFourOf6}), 0, 0).result, uzArchiveError);
}

// The width of the distance lookup changes at 200000 compressed bytes; with
// distance codes of up to 10 bits both the 7-bit and the 8-bit root need
// sub-tables, and both decode the same stream.
TEST(Explode, DistanceLookupWidthAroundCompSize200000) {
  Bytes data = SampleData(2500);
  for (uint16_t flags : {uint16_t(kImplode8k), uint16_t(kImplode8k | kImplodeLiteralTree)}) {
    Bytes stream = ImplodeEncode(data, flags);
    ASSERT_LT(stream.size(), 200000u);
    for (int32_t compSize : {200000, 200001}) {
      Bytes padded = stream;
      padded.resize(size_t(compSize), 0);
      LegacyRun run;
      run.compSize = compSize;
      LegacyOutcome out = Decode(padded, flags, int32_t(data.size()), run);
      EXPECT_EQ(out.result, uzOk) << compSize;
      EXPECT_TRUE(out.output == data) << compSize;
    }
  }
}

// A token script and the bytes it stands for (before the first byte: zeros).
struct Token {
  uint32_t distance;  // 0: a literal
  uint32_t lengthOrByte;
};

Bytes Expand(const std::vector<Token>& tokens) {
  Bytes out;
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      out.push_back(uint8_t(t.lengthOrByte));
      continue;
    }
    for (uint32_t i = 0; i < t.lengthOrByte; ++i)
      out.push_back(out.size() >= t.distance ? out[out.size() - t.distance] : 0);
  }
  return out;
}

Bytes Script(uint16_t flags, const std::vector<Token>& tokens) {
  ImplodeWriter writer(flags);
  for (const Token& t : tokens) {
    if (t.distance == 0)
      writer.Literal(uint8_t(t.lengthOrByte));
    else
      writer.Match(t.distance, t.lengthOrByte);
  }
  return writer.Finish();
}

std::vector<Token> Literals(const Bytes& bytes) {
  std::vector<Token> tokens;
  for (uint8_t b : bytes) tokens.push_back({0, b});
  return tokens;
}
std::vector<Token> Then(std::vector<Token> a, const std::vector<Token>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ScriptCase {
  const char* name;
  std::vector<Token> tokens;
};

std::vector<ScriptCase> ScriptCases() {
  Bytes window = NoiseBytes(32768, 5);
  return {
      {"a match before the first byte reads zeros", {{5, 4}, {0, 'a'}, {3, 6}}},
      {"a match partly before the first byte", {{0, 'a'}, {0, 'b'}, {4, 5}}},
      {"distance 1 repeats one byte", {{0, 'X'}, {1, 10}}},
      {"distance 1 at the longest length", {{0, 'X'}, {1, 320}, {1, 3}}},
      {"the largest 4 KB distance", Then(Literals(NoiseBytes(5000, 6)), {{4096, 30}})},
      {"a destination that reaches the window's end is split there",
       Then(Literals(Bytes(window.begin(), window.begin() + 32760)), {{100, 20}, {0, 'z'}})},
      {"a source that reaches the window's end goes on at 0",
       Then(Literals(window), {{0, 'a'}, {0, 'b'}, {0, 'c'}, {10, 12}, {3000, 100}})},
  };
}

// Every script keeps to the rules of all four variants (no match shorter
// than 3, no distance above 4096).
TEST(Explode, WindowCopyCorners) {
  for (uint16_t flags : kAllVariants) {
    for (const ScriptCase& c : ScriptCases()) {
      SCOPED_TRACE(VariantName(flags) + ": " + c.name);
      Bytes expected = Expand(c.tokens);
      LegacyRun run;
      run.slideFill = 0xEE;  // zeros before the first byte come from ZeroFill, not from Slide
      LegacyOutcome out = Decode(Script(flags, c.tokens), flags, int32_t(expected.size()), run);
      EXPECT_EQ(out.result, uzOk);
      EXPECT_TRUE(out.output == expected);
    }
  }
}

// After the first full window, a far reference reads what the window holds.
TEST(Explode, AfterTheFirstFlushOldBytesAreRead) {
  Bytes first = NoiseBytes(32768, 8);
  std::vector<Token> tokens = Then(Literals(first), {{0, 'q'}, {8000, 200}});
  Bytes stream = Script(kImplode8k, tokens);
  LegacyOutcome out = Decode(stream, kImplode8k, 32769 + 200);
  EXPECT_EQ(out.result, uzOk);
  ASSERT_EQ(out.output.size(), 32969u);
  EXPECT_TRUE(Bytes(out.output.begin() + 32769, out.output.end()) ==
              Bytes(first.begin() + 32769 - 8000, first.begin() + 32769 - 8000 + 200));
}

TEST(Explode, AMatchPastTheSizeIsCopiedWhole) {
  Bytes stream = Script(0, {{0, 'a'}, {1, 20}, {0, 'b'}});
  LegacyOutcome out = Decode(stream, 0, 5);
  EXPECT_EQ(out.result, uzOk);
  EXPECT_TRUE(out.output == Bytes(21, 'a'));
}

TEST(Explode, InputEndingEarlyIsAReadError) {
  Bytes data = SampleData(400);
  Bytes stream = ImplodeEncode(data, kImplodeLiteralTree);
  stream.resize(stream.size() * 2 / 3);
  LegacyRun run;
  run.trailer = 0;  // the file ends with the data
  LegacyOutcome out = Decode(stream, kImplodeLiteralTree, int32_t(data.size()), run);
  EXPECT_EQ(out.result, uzReadError);
  EXPECT_GT(out.output.size(), 0u);  // what was decoded is flushed
}

TEST(Explode, AbortEndsWithoutTheFinalFlush) {
  Bytes stream = Script(0, Literals(Text("abc")));
  LegacyRun run;
  run.abort = true;
  LegacyOutcome out = Decode(stream, 0, 3, run);
  EXPECT_EQ(out.result, uzAborted);
  EXPECT_TRUE(out.output.empty());
}

// Full windows go out as 32768 bytes, the rest at the end.
TEST(Explode, WriteFailuresEndWithWriteError) {
  Bytes data = SampleData(2500);
  ASSERT_GT(data.size(), 65536u);
  Bytes stream = ImplodeEncode(data, kImplode8k);
  for (int failAfter : {0, 1, 2}) {
    LegacyRun run;
    run.failWriteAfter = failAfter;
    LegacyOutcome out = Decode(stream, kImplode8k, int32_t(data.size()), run);
    EXPECT_EQ(out.result, uzWriteError) << failAfter;
    EXPECT_EQ(out.output.size(), size_t(32768 * failAfter)) << failAfter;
  }
}

TEST(Explode, EntriesExtractThroughUnzipEntry) {
  TempFolder folder;
  std::vector<ZipEntryPlan> entries;
  for (uint16_t flags : kAllVariants) {
    ZipEntryPlan plan;
    plan.name = "i" + std::to_string(flags);
    plan.method = 6;
    plan.flags = flags;
    plan.data = Concat({Text(VariantName(flags)), SampleData(100 + flags * 50)});
    plan.compressed = ImplodeEncode(plan.data, flags);
    if (flags == kImplodeLiteralTree) plan.descriptor = Descriptor::WithSignature;
    entries.push_back(plan);
  }
  ExpectEntriesExtract(folder, entries);
}

TEST(Explode, DamagedEntriesEndWithAResultCode) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "implode " + std::to_string(i * 31 % 23) + " again ";
  Bytes data = Text(text);
  for (uint16_t flags : {uint16_t(0), uint16_t(kImplode8k | kImplodeLiteralTree)}) {
    LegacyDamageEntry entry{6, flags, data, ImplodeEncode(data, flags)};
    EXPECT_EQ(SweepDamagedEntry(entry, 1500, 31 + flags), "") << VariantName(flags);
  }
}

}  // namespace
