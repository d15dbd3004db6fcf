// What today's writers put in archives and what hostile records claim: ZIP64
// records, descriptors with and without their signature, Unicode Path names,
// local headers that disagree with their directory record, nested stored
// entries, and sizes of all ones that no Zip64 field resolves. Each archive
// goes through the extract-all driver, as the installer and ziptool run it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/little_endian_writer.h"
#include "tests/support/shrink_encoder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"
#include "tests/support/zip_writer.h"

namespace {

using Results = std::vector<std::pair<std::string, int32_t>>;
using Files = std::vector<std::pair<std::string, Bytes>>;

ZipEntryPlan Deflated(const std::string& name, const Bytes& data) {
  ZipEntryPlan e = StoredEntry(name, data);
  e.method = 8;
  std::vector<DeflateToken> tokens = Literals(data);
  DeflateBitWriter out;
  out.Header(true, 1);
  PutTokens(out, PrefixCode::FixedLiteralLength(), PrefixCode::FixedDistance(), tokens);
  e.compressed = out.Finish();
  return e;
}

// The four bytes that, appended to `data`, give it the CRC-32 `target`. The
// table CRC steps backwards one byte at a time: the top byte of a table entry
// tells its index, the index and the register before it tell the byte.
Bytes ForgeCrc(const Bytes& data, uint32_t target) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  uint8_t index[4];
  uint32_t reg = ~target;
  for (int k = 3; k >= 0; --k) {
    for (uint32_t i = 0; i < 256; ++i)
      if (table[i] >> 24 == reg >> 24) index[k] = uint8_t(i);
    reg = (reg ^ table[index[k]]) << 8;
  }
  reg = ~ReferenceCrc32(data);
  Bytes forged = data;
  for (int k = 0; k < 4; ++k) {
    forged.push_back(uint8_t((reg ^ index[k]) & 0xFF));
    reg = (reg >> 8) ^ table[index[k]];
  }
  return forged;
}

// A file's bytes, opened by its UTF-8 name as the engine opens files.
Bytes ReadByEngineName(const std::string& path) {
  Platform::File file;
  int64_t size = 0;
  if (file.OpenRead(path.c_str()) != 0 || file.Size(size) != 0) return {};
  Bytes bytes(static_cast<size_t>(size));
  uint32_t got = 0;
  if (size > 0 && (file.Read(bytes.data(), uint32_t(size), got) != 0 || got != uint64_t(size)))
    return {};
  return bytes;
}

struct RecordCase {
  std::string what;
  Bytes zip;
  Results results;  // per entry, in directory order
  Files left;       // what the target folder holds afterwards
};

class ZipRecordsTest : public ::testing::Test {
 protected:
  // Extracts each case's archive whole in a fresh folder and checks that the
  // archive was read whole, the result of each entry, the tool's exit code
  // (0 only when every entry was extracted) and what the target folder holds.
  void Run(const std::vector<RecordCase>& cases) {
    for (const RecordCase& c : cases) {
      SCOPED_TRACE(c.what);
      TempFolder folder;
      folder.Write("a.zip", c.zip);
      Results results;
      TExtractSummary summary = ExtractAllFromZip(
          folder.Engine("a.zip"), folder.Engine("t\\"),
          [&](const std::string& name, int32_t result) { results.emplace_back(name, result); });
      EXPECT_EQ(results, c.results);
      // Every archive here is read whole; only its entries may fail.
      EXPECT_EQ(summary.ArchiveResult, uzOk);
      bool allOk = true;
      for (const auto& r : c.results) allOk = allOk && r.second == uzOk;
      EXPECT_EQ(summary.FirstFailure == uzOk, allOk) << "the tool's exit code";
      EXPECT_EQ(folder.CountFiles("t"), int(c.left.size()));
      for (const auto& file : c.left)
        EXPECT_EQ(ReadByEngineName(folder.Engine("t\\" + file.first)), file.second) << file.first;
    }
  }

  ScopedTestHooks hooks_;
  TempFolder temp_;
};

const Bytes kText = TextBytes(std::string(3000, 'q') + " the Orvalis pack, question 1");
const Bytes kSmall = TextBytes("ten bytes!");

ZipEntryPlan Zip64(ZipEntryPlan e, bool local, bool central) {
  e.zip64Local = local;
  e.zip64Central = central;
  return e;
}

// ZIP64 records that fit 32 bits extract as the same entries without them.
TEST_F(ZipRecordsTest, Zip64RecordsReadAsTheirValues) {
  ZipOptions zip64End;
  zip64End.zip64End = true;
  ZipEntryPlan streamed = Zip64(Deflated("s.txt", kText), true, true);
  streamed.descriptor = Descriptor::WithSignature;
  streamed.sizesInLocalHeader = false;
  ZipEntryPlan streamedUnsigned = streamed;
  streamedUnsigned.descriptor = Descriptor::WithoutSignature;
  Run({
      {"local markers, deflated past 2 KB",
       BuildZip({Zip64(Deflated("d.txt", kText), true, false)}),
       {{"d.txt", uzOk}},
       {{"d.txt", kText}}},
      {"local markers, stored",
       BuildZip({Zip64(StoredEntry("s.txt", kText), true, false)}),
       {{"s.txt", uzOk}},
       {{"s.txt", kText}}},
      {"directory markers for sizes and offset",
       BuildZip({StoredEntry("a.txt", kSmall), Zip64(Deflated("d.txt", kText), false, true)}),
       {{"a.txt", uzOk}, {"d.txt", uzOk}},
       {{"a.txt", kSmall}, {"d.txt", kText}}},
      {"ZIP64 end record, a classic one of markers only",
       BuildZip({Zip64(StoredEntry("a.txt", kSmall), true, true), Deflated("d.txt", kText)},
                zip64End),
       {{"a.txt", uzOk}, {"d.txt", uzOk}},
       {{"a.txt", kSmall}, {"d.txt", kText}}},
      {"descriptor with 8-byte sizes", BuildZip({streamed}), {{"s.txt", uzOk}}, {{"s.txt", kText}}},
      {"unsigned descriptor with 8-byte sizes",
       BuildZip({streamedUnsigned}),
       {{"s.txt", uzOk}},
       {{"s.txt", kText}}},
  });
}

// Entries that need more than 32 bits are refused by name, nothing written;
// the others of the archive still extract.
TEST_F(ZipRecordsTest, EntriesBeyondFourGibAreUnsupported) {
  ZipEntryPlan huge = Zip64(Deflated("huge.bin", kText), true, true);
  huge.declaredUncompressedSize = int64_t(4608) << 20;  // 4.5 GiB
  Bytes farZip =
      BuildZip({StoredEntry("a.txt", kSmall), Zip64(StoredEntry("far.txt", kSmall), false, true)});
  // The far entry's Zip64 block: uncompressed, compressed, then the offset.
  const size_t farRecord = CentralRecordPositions(farZip)[1];
  const size_t offsetField = farRecord + 46 + 7 + 4 + 16;
  for (int k = 0; k < 8; ++k) farZip[offsetField + k] = k == 4 ? 1 : 0;  // 4 GiB
  Run({
      {"4.5 GiB uncompressed", BuildZip({StoredEntry("a.txt", kSmall), huge}),
       {{"a.txt", uzOk}, {"huge.bin", uzUnsupported}}, {{"a.txt", kSmall}}},
      {"local header at 4 GiB", farZip, {{"a.txt", uzOk}, {"far.txt", uzUnsupported}},
       {{"a.txt", kSmall}}},
  });
}

// A marker that no Zip64 field resolves is the size it says: 4 GiB - 1
// bytes, which the data does not give, so the entry fails and leaves nothing.
TEST_F(ZipRecordsTest, AllOnesWithoutZip64IsALiteralSize) {
  // 1 MiB of zeros from a few hundred bytes of deflate, and from shrink.
  const Bytes zeros(1 << 20, 0);
  ZipEntryPlan bomb = StoredEntry("bomb.bin", zeros);
  bomb.method = 8;
  {
    std::vector<DeflateToken> tokens = {Literal(0)};
    for (size_t n = 1; n + 258 <= zeros.size(); n += 258) tokens.push_back(Match(258, 1));
    Bytes rest(zeros.size() - Expand(tokens).size(), 0);
    for (uint8_t b : rest) tokens.push_back(Literal(b));
    DeflateBitWriter out;
    out.Header(true, 1);
    PutTokens(out, PrefixCode::FixedLiteralLength(), PrefixCode::FixedDistance(), tokens);
    bomb.compressed = out.Finish();
  }
  bomb.declaredUncompressedSize = 0xFFFFFFFFu;
  ZipEntryPlan shrunk = StoredEntry("shrunk.bin", zeros);
  shrunk.method = 1;
  shrunk.compressed = ShrinkEncode(zeros);
  shrunk.declaredUncompressedSize = 0xFFFFFFFFu;
  ZipEntryPlan stored = StoredEntry("stored.bin", kSmall);
  stored.declaredCompressedSize = 0xFFFFFFFFu;
  stored.declaredUncompressedSize = 0xFFFFFFFFu;
  Run({
      {"deflate", BuildZip({bomb}), {{"bomb.bin", uzArchiveError}}, {}},
      {"shrink", BuildZip({shrunk}), {{"shrunk.bin", uzArchiveError}}, {}},
      // Its span reaches past the directory: an overlap.
      {"stored", BuildZip({stored}), {{"stored.bin", uzArchiveError}}, {}},
  });
}

// The descriptor's signature is optional; a CRC-32 that equals the signature
// leaves both forms open, and the one that matches the data is taken.
TEST_F(ZipRecordsTest, DescriptorsWithAndWithoutSignature) {
  const Bytes crcIsSignature = ForgeCrc(kText, 0x08074B50u);
  ASSERT_EQ(ReferenceCrc32(crcIsSignature), 0x08074B50u);
  std::vector<RecordCase> cases;
  for (Descriptor form : {Descriptor::WithSignature, Descriptor::WithoutSignature}) {
    const bool signature = form == Descriptor::WithSignature;
    auto streamed = [&](ZipEntryPlan e) {
      e.descriptor = form;
      e.sizesInLocalHeader = false;
      return e;
    };
    const std::string tag = signature ? ", signed" : ", unsigned";
    const std::pair<const char*, ZipEntryPlan> entries[] = {
        {"deflated", Deflated("d.txt", kText)},
        {"stored", StoredEntry("s.txt", kText)},
        {"empty", StoredEntry("e.txt", {})},
        {"deflated, CRC-32 equal to the signature", Deflated("c.txt", crcIsSignature)},
        {"stored, CRC-32 equal to the signature", StoredEntry("c.txt", crcIsSignature)},
    };
    for (const auto& entry : entries)
      cases.push_back({entry.first + tag, BuildZip({streamed(entry.second)}),
                       {{entry.second.name, uzOk}}, {{entry.second.name, entry.second.data}}});
  }
  Run(cases);
}

// Six-argument extraction of a stored entry whose sizes only the descriptor
// gives: its data is taken as empty, which only a descriptor right at the
// data that declares no data bears out. Without its signature, zero data
// would look like one: the next record must follow it.
TEST_F(ZipRecordsTest, StoredEntryWithSizesOnlyInTheDescriptor) {
  struct Case {
    const char* what;
    Descriptor form;
    Bytes data;
    int64_t declaredCompressed;  // what the descriptor says (-1: the truth)
    int32_t result;
  };
  const Case cases[] = {
      {"empty, unsigned", Descriptor::WithoutSignature, {}, -1, uzOk},
      {"empty, signed", Descriptor::WithSignature, {}, -1, uzOk},
      {"500 zero bytes, unsigned", Descriptor::WithoutSignature, Bytes(500, 0), -1, uzArchiveError},
      {"empty, signed, declaring 5 bytes", Descriptor::WithSignature, {}, 5, uzArchiveError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEntryPlan e = StoredEntry("e.bin", c.data);
    e.descriptor = c.form;
    e.sizesInLocalHeader = false;
    e.declaredCompressedSize = c.declaredCompressed;
    TempFolder folder;
    folder.Write("a.zip", BuildZip({e}));
    EXPECT_EQ(
        UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine("e.bin").c_str(), 0, 0, 0, 0),
        c.result);
    EXPECT_EQ(folder.Exists("e.bin"), c.result == uzOk);
  }
}

// A Unicode Path field names the entry where its CRC-32 is the record's
// name's; a stale one is ignored.
TEST_F(ZipRecordsTest, UnicodePathNamesTheEntryWhenItsCrcMatches) {
  ZipEntryPlan fresh = StoredEntry("\x82t\x82.txt", kSmall);  // "été" in code page 437
  fresh.unicodePath = "\xC3\xA9t\xC3\xA9.txt";
  ZipEntryPlan stale = fresh;
  stale.unicodePath.clear();
  const Bytes block = [] {
    Bytes b = {1};
    Put32(b, ReferenceCrc32(TextBytes("other name")));
    const std::string name = "faux.txt";
    b.insert(b.end(), name.begin(), name.end());
    return ExtraBlock(0x7075, b);
  }();
  stale.localExtra = stale.centralExtra = block;
  ZipEntryPlan device = StoredEntry("a.txt", kSmall);
  device.unicodePath = "nul.txt";
  Run({
      {"matching CRC", BuildZip({fresh}), {{"\xC3\xA9t\xC3\xA9.txt", uzOk}},
       {{"\xC3\xA9t\xC3\xA9.txt", kSmall}}},
      {"stale CRC", BuildZip({stale}), {{"\xC3\xA9t\xC3\xA9.txt", uzOk}},
       {{"\xC3\xA9t\xC3\xA9.txt", kSmall}}},
      // The name used is the one that the device rule judges.
      {"a device name in the field", BuildZip({device}), {{"nul.txt", uzArchiveError}}, {}},
  });
}

// Each disagreement between the local header and the directory record
// refuses the entry, nothing written; the other entries extract.
TEST_F(ZipRecordsTest, LocalHeaderAndDirectoryRecordMustAgree) {
  struct Change {
    const char* what;
    size_t localField, centralField;  // offsets in the records; 0: none
    uint32_t localValue, centralValue;
    int width;
  };
  // Fields: flags 6/8, method 8/10, CRC 14/16, sizes 18-22/20-24.
  const Change changes[] = {
      {"stored, local size 0, directory 10", 18, 0, 0, 0, 4},
      {"directory compressed size 9, local 10", 0, 20, 0, 9, 4},
      {"directory uncompressed size 9, local 10", 0, 24, 0, 9, 4},
      {"local CRC-32 differs", 14, 0, 0x12345678, 0, 4},
      {"local method deflate", 8, 0, 8, 0, 2},
      {"directory says encrypted", 0, 8, 0, 1, 2},
  };
  std::vector<RecordCase> cases;
  for (const Change& c : changes) {
    Bytes zip = BuildZip({StoredEntry("a.txt", kSmall), StoredEntry("b.txt", kSmall)});
    const size_t local =
        size_t(LocalHeaderOffsets({StoredEntry("a.txt", kSmall), StoredEntry("b.txt", kSmall)})[1]);
    const size_t central = CentralRecordPositions(zip)[1];
    auto poke = [&](size_t at, uint32_t value) {
      if (c.width == 2) Poke16(zip, at, uint16_t(value)); else Poke32(zip, at, value);
    };
    if (c.localField != 0) poke(local + c.localField, c.localValue);
    if (c.centralField != 0) poke(central + c.centralField, c.centralValue);
    cases.push_back(
        {c.what, zip, {{"a.txt", uzOk}, {"b.txt", uzArchiveError}}, {{"a.txt", kSmall}}});
  }
  // The local header names a.txt, the directory b.txt.
  ZipEntryPlan named = StoredEntry("a.txt", kSmall);
  Bytes renamed = BuildZip({named});
  renamed[CentralRecordPositions(renamed)[0] + 46] = 'b';
  cases.push_back({"names differ", renamed, {{"b.txt", uzArchiveError}}, {}});
  // The same name, once in UTF-8 under bit 11 and once in code page 437
  // with its Unicode Path: the same characters, so the records agree.
  ZipEntryPlan utf8 = StoredEntry("\xC3\xA9.txt", kSmall);
  utf8.flags = 0x0800;
  Bytes mixed;
  {
    ZipEntryPlan cp437 = StoredEntry("\x82.txt", kSmall);
    cp437.unicodePath = "\xC3\xA9.txt";
    Bytes local;
    PutLocalHeader(local, cp437, {ReferenceCrc32(kSmall), kSmall.size(), kSmall.size()});
    local.insert(local.end(), kSmall.begin(), kSmall.end());
    Bytes central;
    PutCentralRecord(central, utf8, {ReferenceCrc32(kSmall), kSmall.size(), kSmall.size()}, 0);
    mixed = local;
    mixed.insert(mixed.end(), central.begin(), central.end());
    PutEndRecord(mixed, 1, uint32_t(central.size()), uint32_t(local.size()), "");
  }
  cases.push_back({"UTF-8 name against a Unicode Path", mixed, {{"\xC3\xA9.txt", uzOk}},
                   {{"\xC3\xA9.txt", kSmall}}});
  // A deferred CRC-32 is checked against the descriptor's.
  ZipEntryPlan streamed = StoredEntry("s.txt", kSmall);
  streamed.descriptor = Descriptor::WithSignature;
  streamed.sizesInLocalHeader = false;
  Bytes wrongCrc = BuildZip({streamed});
  Poke32(wrongCrc, CentralRecordPositions(wrongCrc)[0] + 16, 0x12345678);
  cases.push_back({"directory CRC-32 against the descriptor's", wrongCrc,
                   {{"s.txt", uzArchiveError}}, {}});
  Run(cases);
}

// Stored entries with deferred sizes nested one inside the other: each
// one's directory size spans the next, so all of them overlap.
TEST_F(ZipRecordsTest, NestedStoredEntriesWithDeferredSizesOverlap) {
  const int kDepth = 5;
  Bytes data = kSmall;
  std::vector<ZipEntryHeader> headers;
  std::vector<ZipEntrySums> sums;
  Bytes local = data;
  for (int i = kDepth - 1; i >= 0; --i) {
    ZipEntryHeader h;
    h.name = "n" + std::to_string(i);
    h.descriptor = Descriptor::WithSignature;
    h.sizesInLocalHeader = false;
    ZipEntrySums s{ReferenceCrc32(local), local.size(), local.size()};
    Bytes entry;
    PutLocalHeader(entry, h, s);
    entry.insert(entry.end(), local.begin(), local.end());
    PutDataDescriptor(entry, h, s);
    local = entry;
    headers.insert(headers.begin(), h);
    sums.insert(sums.begin(), s);
  }
  Bytes zip = local;
  Bytes central;
  uint32_t offset = 0;
  Results results;
  for (int i = 0; i < kDepth; ++i) {
    PutCentralRecord(central, headers[i], sums[i], offset);
    offset += 30 + uint32_t(headers[i].name.size());
    results.emplace_back(headers[i].name, uzArchiveError);
  }
  const uint32_t centralOffset = uint32_t(zip.size());
  zip.insert(zip.end(), central.begin(), central.end());
  PutEndRecord(zip, kDepth, uint32_t(central.size()), centralOffset, "");
  Run({{"five levels", zip, results, {}}});
}

// A directory of more than 65,535 records through the ZIP64 end record.
TEST_F(ZipRecordsTest, Zip64EndRecordCountsBeyondSixteenBits) {
  std::vector<ZipEntryPlan> entries;
  for (int i = 0; i < 65536; ++i) entries.push_back(StoredEntry("f" + std::to_string(i), {}));
  ZipOptions options;
  options.zip64End = true;
  temp_.Write("a.zip", BuildZip(entries, options));
  TZipSearchRec record = {};
  uint32_t listed = 0;
  for (int32_t r = FindFirstInZip(temp_.Engine("a.zip").c_str(), record); r == kZipEntryFound;
       r = FindNextInZip(record))
    ++listed;
  CloseZipSearch(record);
  EXPECT_EQ(listed, 65536u);
  EXPECT_EQ(record.Directory.DeclaredEntries, 65536u);
  EXPECT_TRUE(WalkCoveredTheDirectory(record));
  // One record fewer than the ZIP64 end record declares: the walk fell short.
  Bytes shortZip = BuildZip(std::vector<ZipEntryPlan>(entries.begin(), entries.end() - 1), options);
  const size_t zip64End = shortZip.size() - 22 - 20 - 56;
  for (size_t at : {zip64End + 24, zip64End + 32}) Poke32(shortZip, at, 65536);
  temp_.Write("b.zip", shortZip);
  for (int32_t r = FindFirstInZip(temp_.Engine("b.zip").c_str(), record); r == kZipEntryFound;
       r = FindNextInZip(record)) {
  }
  CloseZipSearch(record);
  EXPECT_FALSE(WalkCoveredTheDirectory(record));
}

}  // namespace
