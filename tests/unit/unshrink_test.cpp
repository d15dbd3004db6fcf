// Unshrink: hand-made code streams for the format's corners, the free-code
// reuse after partial clears, the bit budget, write and abort paths, a round
// trip through a test encoder, and damaged entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "tests/support/bit_writer.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/decoder_run.h"
#include "tests/support/shrink_encoder.h"
#include "tests/support/temp_folder.h"

namespace {

// A code stream written code by code at the current code size.
class ShrinkCodes {
 public:
  ShrinkCodes& Code(uint32_t code) {
    bits_.Put(code, size_);
    return *this;
  }
  ShrinkCodes& Text(const std::string& text) {
    for (char c : text) Code(uint8_t(c));
    return *this;
  }
  ShrinkCodes& Widen() {
    Code(256).Code(1);
    ++size_;
    return *this;
  }
  ShrinkCodes& Clear() { return Code(256).Code(2); }
  Bytes bytes() const { return bits_.Finish(); }

 private:
  BitWriter bits_;
  int size_ = 9;
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

LegacyOutcome Decode(const Bytes& stream, LegacyRun run = {}) {
  TempFolder folder;
  return RunLegacyDecoder(folder, 1, stream, run);
}

struct StreamCase {
  const char* name;
  Bytes stream;
  int32_t result;
  Bytes output;  // checked when the result is uzOk
};

// Sends one literal per code still free (codes 257 to 8192, of which
// `alreadyAssigned` are taken) and returns the literals sent.
std::string FillDictionary(ShrinkCodes& codes, int alreadyAssigned) {
  std::string sent;
  for (int i = 0; i < 7936 - alreadyAssigned; ++i) sent += char('a' + i % 23);
  codes.Text(sent);
  return sent;
}

std::vector<StreamCase> StreamCases() {
  std::vector<StreamCase> cases;
  cases.push_back({"plain literals", ShrinkCodes().Text("abc").bytes(), uzOk, Text("abc")});
  // Only the low byte of a first code of 256 or above is written, and the
  // next code still adds code 257 (so "BC" becomes 258).
  cases.push_back({"first code above 255", ShrinkCodes().Code(0x141).Text("BC").Code(258).bytes(),
                   uzOk, Text("ABCBC")});
  cases.push_back({"first code 256", ShrinkCodes().Code(256).Text("A").bytes(), uzOk,
                   Bytes{0, 'A'}});
  // A code read while still free is the previous string plus its first byte.
  cases.push_back({"KwKwK", ShrinkCodes().Text("A").Code(257).Code(257).bytes(), uzOk,
                   Text("AAAAA")});
  cases.push_back({"KwKwK on a longer string",
                   ShrinkCodes().Text("ab").Code(257).Code(259).bytes(), uzOk, Text("ababab" "a")});
  cases.push_back({"widening", ShrinkCodes().Text("A").Widen().Text("B").Code(257).bytes(), uzOk,
                   Text("ABAB")});
  cases.push_back({"widening to 13 bits", ShrinkCodes().Text("A").Widen().Widen().Widen().Widen()
                                              .Text("B").Code(257).bytes(),
                   uzOk, Text("ABAB")});
  cases.push_back({"widening past 13 bits", ShrinkCodes().Text("A").Widen().Widen().Widen().Widen()
                                                .Code(256).Code(1).Text("B").bytes(),
                   uzArchiveError, {}});
  cases.push_back({"control code 256 then 0", ShrinkCodes().Text("A").Code(256).Code(0).bytes(),
                   uzArchiveError, {}});
  cases.push_back({"control code 256 then 3", ShrinkCodes().Text("A").Code(256).Code(3).bytes(),
                   uzArchiveError, {}});
  // Damaged chains: a prefix naming a free code, and a code that is its own
  // prefix (the first code 257 becomes the prefix of code 257).
  cases.push_back({"chain through a free code", ShrinkCodes().Code(300).Text("x").Code(257).bytes(),
                   uzArchiveError, {}});
  cases.push_back({"chain longer than the stack", ShrinkCodes().Code(257).Text("x").Code(257).bytes(),
                   uzArchiveError, {}});

  // Partial clear with codes 257-261 assigned: 257 has a child (259), the
  // rest are leaves. The leaves come back first, in ascending order, then
  // the codes that were free before the clear (262 on).
  {
    ShrinkCodes c;
    c.Text("ab").Code(257).Text("cde");  // 257 ab, 258 ba, 259 (257)c = abc, 260 cd, 261 de
    c.Clear();
    c.Text("fghij");                     // 258 ef, 259 fg, 260 gh, 261 hi, 262 ij
    c.Code(262).Code(258).Code(257).Code(259).Code(261);
    cases.push_back({"partial clear reuse order", c.bytes(), uzOk,
                     Text("ababcde" "fghij" "ij" "ef" "ab" "fg" "hi")});
  }
  // A code that is its own prefix keeps itself alive: the clear frees
  // nothing, and from then on no code is added (258 stays free: KwKwK).
  {
    ShrinkCodes c;
    c.Code(257).Text("x").Clear().Text("yz").Code(258);
    cases.push_back({"partial clear that frees nothing", c.bytes(), uzOk,
                     Bytes{1, 'x', 'y', 'z', 'z', 'z'}});
  }
  // Partial clear with no free code: it works over 257 to 8192. Code 257
  // (ab) has a child (259 = abc) and survives; 258 is the first leaf reused.
  {
    ShrinkCodes c;
    c.Text("ab").Code(257).Text("c");  // 257 ab, 258 ba, 259 abc
    std::string fill = FillDictionary(c, 3);
    c.Clear();
    // 258 ("last fill byte" x), 259 (xy) are reused; 300 is free again.
    c.Text("xy").Code(257).Code(258).Code(259).Code(300);
    std::string last(1, fill.back());
    cases.push_back({"partial clear of a full dictionary", c.bytes(), uzOk,
                     Text("abab" "c" + fill + "xy" "ab" + last + "x" "xy" "xyx")});
  }
  return cases;
}

TEST(Unshrink, HandMadeStreams) {
  for (const StreamCase& c : StreamCases()) {
    LegacyOutcome out = Decode(c.stream);
    EXPECT_EQ(out.result, c.result) << c.name;
    if (c.result == uzOk) {
      EXPECT_EQ(out.output, c.output) << c.name;
    }
  }
}

// The budget is 8 x CompSize - 9 bits after the first code: decoding stops
// when fewer bits remain than the code size, so padding is never a code.
TEST(Unshrink, BitBudgetEndsTheEntry) {
  struct Case {
    int32_t compSize;
    size_t written;
  };
  // Eight 9-bit codes fill 9 bytes exactly.
  Bytes stream = ShrinkCodes().Text("abcdefgh").bytes();
  stream.push_back('A');  // one more 9-bit code: 'A'
  stream.push_back(0);
  for (const Case& c : {Case{9, 8}, Case{10, 8}, Case{11, 9}, Case{8, 7}, Case{1, 1}, Case{2, 1},
                        Case{3, 2}}) {
    LegacyRun run;
    run.compSize = c.compSize;
    LegacyOutcome out = Decode(stream, run);
    EXPECT_EQ(out.result, uzOk) << c.compSize;
    EXPECT_EQ(out.output.size(), c.written) << c.compSize;
  }
}

TEST(Unshrink, CompSizeOneWritesTheFirstByteOnly) {
  LegacyRun run;
  run.compSize = 1;
  LegacyOutcome out = Decode(Bytes{'A'}, run);
  EXPECT_EQ(out.result, uzOk);
  EXPECT_EQ(out.output, Text("A"));
}

TEST(Unshrink, RoundTripsThroughTheTestEncoder) {
  // Text with repeats, then noise: the codes widen to 13 bits and the
  // dictionary fills up; with partial clears its leaves are freed and
  // assigned again, several times over.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the text\n";
  Bytes data = Text(text);
  Bytes noise = NoiseBytes(20000, 3);
  data.insert(data.end(), noise.begin(), noise.end());
  data.insert(data.end(), data.begin(), data.begin() + 40000);
  for (bool partialClears : {false, true}) {
    SCOPED_TRACE(partialClears ? "partial clears" : "no clears");
    ShrinkOptions options;
    options.partialClears = partialClears;
    LegacyOutcome out = Decode(ShrinkEncode(data, options));
    EXPECT_EQ(out.result, uzOk);
    EXPECT_EQ(out.output, data);
    EXPECT_EQ(out.crc, ReferenceCrc32(data));
  }
}

// ShrinkOut is written in blocks of 767 bytes, then the rest.
TEST(Unshrink, WriteFailuresEndWithWriteError) {
  Bytes data = Text(std::string(2000, 'q') + "tail");
  Bytes stream = ShrinkEncode(data);
  for (int failAfter : {0, 1, 2}) {
    LegacyRun run;
    run.failWriteAfter = failAfter;
    LegacyOutcome out = Decode(stream, run);
    EXPECT_EQ(out.result, uzWriteError) << failAfter;
    EXPECT_EQ(out.output.size(), size_t(767 * failAfter)) << failAfter;
  }
  LegacyRun lastFlush;
  lastFlush.failWriteAfter = 0;
  EXPECT_EQ(Decode(ShrinkCodes().Text("ab").bytes(), lastFlush).result, uzWriteError);
}

TEST(Unshrink, AbortLeavesThePartialBufferUnwritten) {
  LegacyRun run;
  run.abort = true;
  LegacyOutcome out = Decode(ShrinkCodes().Text("abc").bytes(), run);
  EXPECT_EQ(out.result, uzAborted);
  EXPECT_TRUE(out.output.empty());
}

TEST(Unshrink, DeferredSizesAreRefusedBeforeAnyRead) {
  LegacyRun run;
  run.compSize = kDeferredSize;
  LegacyOutcome out = Decode(ShrinkCodes().Text("abc").bytes(), run);
  EXPECT_EQ(out.result, uzUnsupported);
  EXPECT_TRUE(out.output.empty());

  // Through UnzipEntry: a streamed entry (sizes in a descriptor) leaves no file.
  TempFolder folder;
  ZipEntryPlan plan;
  plan.name = "s.txt";
  plan.method = 1;
  plan.data = Text("abc");
  plan.compressed = ShrinkCodes().Text("abc").bytes();
  plan.descriptor = Descriptor::WithSignature;
  plan.sizesInLocalHeader = false;
  folder.Write("a.zip", BuildZip({plan}));
  EXPECT_EQ(UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine("s.txt").c_str(), 0, 0, 0, 0),
            uzUnsupported);
  EXPECT_FALSE(folder.Exists("s.txt"));
}

TEST(Unshrink, EntryWithDescriptorAndRealSizes) {
  TempFolder folder;
  ZipEntryPlan plan;
  plan.name = "s.txt";
  plan.method = 1;
  plan.data = Text("shrunk with a descriptor, shrunk with a descriptor");
  plan.compressed = ShrinkEncode(plan.data);
  plan.descriptor = Descriptor::WithSignature;
  folder.Write("a.zip", BuildZip({plan}));
  EXPECT_EQ(UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine("s.txt").c_str(), 0, 0, 0, 0),
            uzOk);
  EXPECT_EQ(folder.Read("s.txt"), plan.data);
}

TEST(Unshrink, DamagedEntriesEndWithAResultCode) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "shrink " + std::to_string(i % 17) + " ";
  Bytes data = Text(text);
  LegacyDamageEntry entry{1, 0, data, ShrinkEncode(data)};
  EXPECT_EQ(SweepDamagedEntry(entry, 2500, 11), "");
}

// A 4.5 KB entry that claims a compressed size near 2^31: the input runs out
// at the end of the file and the entry ends there, after reading no more
// than the file and writing no more than its data could give.
TEST(Unshrink, InputThatRunsOutEndsTheEntry) {
  std::string text;
  for (int i = 0; i < 900; ++i) text += std::to_string(i * 7919 % 10007) + " ";
  Bytes data = Text(text.substr(0, 4500));
  Bytes stream = ShrinkEncode(data);
  TempFolder folder;
  LegacyRun run;
  run.compSize = 2147483000;
  run.uncompSize = int32_t(data.size());
  LegacyOutcome out = Decode(stream, run);
  EXPECT_EQ(out.result, uzReadError);
  EXPECT_LE(ConsumedSize, int32_t(stream.size() + run.trailer + 2 * 2048));
  // At most the code being read when the input ran out, and a buffer flush.
  EXPECT_LE(out.output.size(), data.size() + 8193 + 767);

  // Through UnzipEntry, which also bounds the output by the declared size.
  ZipEntryPlan plan;
  plan.name = "s.txt";
  plan.method = 1;
  plan.data = data;
  plan.compressed = stream;
  Bytes zip = BuildZip({plan});
  Poke32(zip, 18, 2147483000u);
  folder.Write("a.zip", zip);
  EXPECT_EQ(UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine("s.txt").c_str(), 0, 0, 0, 0),
            uzReadError);
  EXPECT_LE(ConsumedSize, int32_t(zip.size() + 2 * 2048));
  EXPECT_LE(WrittenSize, uint32_t(data.size()));
  EXPECT_FALSE(folder.Exists("s.txt"));
}

}  // namespace
