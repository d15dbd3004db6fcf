// The engine and the directory walk at the limits of the format: 65535
// entries, directories far beyond the 64000-byte window, names of 259 and
// more characters, sizes of 2 GiB and beyond, the longest archive comment,
// truncation at every kilobyte and a disk that fills up in mid-entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ZipExtract.h"
#include "archive/ZipRead.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/encoded_entry.h"
#include "tests/support/reduce_encoder.h"
#include "tests/support/shrink_encoder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

namespace {

void SetLe32(Bytes& zip, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) zip.at(at + i) = uint8_t(value >> (8 * i));
}
uint32_t GetLe32(const Bytes& zip, size_t at) {
  return uint32_t(zip.at(at)) | uint32_t(zip.at(at + 1)) << 8 | uint32_t(zip.at(at + 2)) << 16 |
         uint32_t(zip.at(at + 3)) << 24;
}

ZipEntryPlan Deflated(const std::string& name, const Bytes& data) {
  return EncodedEntry(name, 8, data);
}

ZipEntryPlan Stored(const std::string& name, const Bytes& data, const std::string& comment = "") {
  ZipEntryPlan e;
  e.name = name;
  e.data = data;
  e.comment = comment;
  return e;
}

struct Listed {
  std::string name;
  int32_t offset;
};

// Every entry the walk lists, and the result that ended it.
std::vector<Listed> Walk(const std::string& archive, int32_t& last) {
  std::vector<Listed> listed;
  TZipSearchRec record = {};
  for (last = FindFirstInZip(archive.c_str(), record); last == kZipEntryFound;
       last = FindNextInZip(record))
    listed.push_back({record.Name, int32_t(record.HeaderOffset)});
  CloseZipSearch(record);
  return listed;
}

// Name of `length` characters; with `separated`, in folders of 40 characters.
std::string NameOf(size_t length, char fill, bool separated = false) {
  std::string name;
  while (name.size() < length) name += (separated && name.size() % 41 == 40) ? '\\' : fill;
  if (!name.empty() && name.back() == '\\') name.back() = fill;
  return name;
}

class StressTest : public ::testing::Test {
 protected:
  void TearDown() override { Platform::ResetFaults(); }
  TempFolder temp;
};

TEST_F(StressTest, ArchiveOf65535EntriesIsListedWhole) {
  std::vector<ZipEntryPlan> entries;
  for (int i = 0; i < 65535; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%05d", i);
    entries.push_back(Stored(name, Bytes{uint8_t(i), uint8_t(i >> 8)}));
  }
  temp.Write("many.zip", BuildZip(entries));
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  int32_t last = 0;
  std::vector<Listed> listed = Walk(temp.Engine("many.zip"), last);
  ASSERT_EQ(listed.size(), 65535u);
  EXPECT_EQ(last, kZipNoEntry);
  for (size_t i = 0; i < listed.size(); i += 997) {
    EXPECT_EQ(listed[i].name, entries[i].name);
    EXPECT_EQ(listed[i].offset, offsets[i]);
  }
  EXPECT_EQ(listed.back().name, "e65534");
  for (size_t i : {size_t(0), size_t(65534)}) {
    ASSERT_EQ(UnzipEntry(temp.Engine("many.zip").c_str(), temp.Engine("out.bin").c_str(), 0,
                         offsets[i], 0, 0), uzOk);
    EXPECT_EQ(temp.Read("out.bin"), entries[i].data);
  }
}

// Directories of several windows. The refill happens whenever the next record
// does not lie whole in the window: records that end exactly at the window's
// end, records whose fixed part straddles it, and records whose name or
// comment does.
TEST_F(StressTest, DirectoriesBeyondTheWindowAreWalkedAcrossEveryRefill) {
  struct Case {
    const char* what;
    size_t count;
    size_t (*nameLength)(size_t i);
    size_t (*commentLength)(size_t i);
  };
  const Case cases[] = {
      {"100-byte records, window ends on record ends", 2000, [](size_t) { return size_t(54); },
       [](size_t) { return size_t(0); }},
      {"101-byte records, every end moves by one", 2000, [](size_t) { return size_t(55); },
       [](size_t) { return size_t(0); }},
      {"names and comments of varying length", 900, [](size_t i) { return 1 + i * 37 % 259; },
       [](size_t i) { return i * 53 % 311; }},
      {"records of up to 9000 bytes", 60, [](size_t i) { return 20 + i % 200; },
       [](size_t i) { return 1000 + i * 977 % 8000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZipEntryPlan> entries;
    size_t span = 4;
    for (size_t i = 0; i < c.count; ++i) {
      std::string name = std::to_string(i) + "-";
      name += NameOf(c.nameLength(i) > name.size() ? c.nameLength(i) - name.size() : 0, 'n');
      entries.push_back(Stored(name, Bytes{uint8_t(i)}, std::string(c.commentLength(i), 'c')));
      span += 46 + name.size() + c.commentLength(i);
    }
    ASSERT_GT(span, 3u * 64000u);
    temp.Write("wide.zip", BuildZip(entries));
    std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
    int32_t last = 0;
    std::vector<Listed> listed = Walk(temp.Engine("wide.zip"), last);
    ASSERT_EQ(listed.size(), entries.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      ASSERT_EQ(listed[i].name, entries[i].name) << "entry " << i;
      ASSERT_EQ(listed[i].offset, offsets[i]) << "entry " << i;
    }
  }
}

// A record of 65535 + 50 bytes after 300 others: it is listed and stepped
// over, and the entry behind it is listed and extracts.
TEST_F(StressTest, RecordLongerThanTheWindowIsListedWithTheEntriesAroundIt) {
  std::vector<ZipEntryPlan> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(Stored("before" + std::to_string(i), {1}));
  entries.push_back(Stored("huge", {2}, std::string(65535, 'c')));
  entries.push_back(Stored("after", {3}));
  temp.Write("huge.zip", BuildZip(entries));
  int32_t last = 0;
  std::vector<Listed> listed = Walk(temp.Engine("huge.zip"), last);
  EXPECT_EQ(last, kZipNoEntry);
  ASSERT_EQ(listed.size(), 302u);
  EXPECT_EQ(listed[299].name, "before299");
  EXPECT_EQ(listed[300].name, "huge");
  EXPECT_EQ(listed[301].name, "after");
  TExtractSummary summary = ExtractAllFromZip(temp.Engine("huge.zip"), temp.Engine("out\\"));
  EXPECT_EQ(summary.FirstFailure, uzOk);
  EXPECT_EQ(summary.Entries, 302);
  EXPECT_EQ(temp.Read("out\\after"), Bytes{3});
}

TEST_F(StressTest, NamesOf259AndMoreCharactersAreCutTo259) {
  std::vector<ZipEntryPlan> entries = {Stored(NameOf(259, 'a'), {1}), Stored(NameOf(260, 'b'), {2}),
                                       Stored(NameOf(300, 'c'), {3}),
                                       Stored(NameOf(300, 'd', true), {4})};
  temp.Write("names.zip", BuildZip(entries));
  int32_t last = 0;
  std::vector<Listed> listed = Walk(temp.Engine("names.zip"), last);
  ASSERT_EQ(listed.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(listed[i].name, entries[i].name.substr(0, 259));
}

// Output paths of 259 characters are the longest the engine takes (258 for
// a folder, which gets a separator appended); one more is refused before
// anything is created.
TEST_F(StressTest, OutputPathsUpTo259CharactersAndNotOneMore) {
  temp.Write("one.zip", BuildZip({Stored("x", TextBytes("payload"))}));
  std::string archive = temp.Engine("one.zip");
  std::string base = temp.Engine("p\\");
  ForceDirectoryPath(base);
  struct Case {
    size_t length;
    uint16_t attributes;
    int32_t expected;
  };
  const Case cases[] = {{259, 0, uzOk}, {260, 0, uzWriteError}, {300, 0, uzWriteError},
                        {258, 16, uzOk}, {259, 16, uzWriteError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.attributes ? " (folder)" : ""));
    ASSERT_LT(base.size(), c.length);
    std::string path = base + NameOf(c.length - base.size(), char('a' + c.length % 26), true);
    ASSERT_EQ(path.size(), c.length);
    int before = temp.CountEntries();
    EXPECT_EQ(UnzipEntry(archive.c_str(), path.c_str(), c.attributes, 0, 0, 0), c.expected);
    if (c.expected != uzOk) {
      EXPECT_EQ(temp.CountEntries(), before);
    }
  }
}

TEST_F(StressTest, LongNameInsideALongTargetIsRefusedAndCreatesNothing) {
  std::string target = temp.Engine("");
  while (target.size() + 41 < 249) target += std::string(40, 't') + "\\";
  target += std::string(249 - target.size(), 'u') + "\\";
  ASSERT_EQ(target.size(), 250u) << target;
  ForceDirectoryPath(target);
  ASSERT_TRUE(DirExists(target));
  std::vector<ZipEntryPlan> entries = {Stored(NameOf(300, 'f'), {1}), Stored(NameOf(300, 'g', true), {2}),
                                       Stored("ok.txt", TextBytes("fits"))};
  temp.Write("long.zip", BuildZip(entries));
  int before = temp.CountEntries();
  std::vector<int32_t> results;
  ExtractAllFromZip(temp.Engine("long.zip"), target,
                    [&](const std::string&, int32_t result) { results.push_back(result); });
  EXPECT_EQ(results, (std::vector<int32_t>{uzWriteError, uzWriteError, uzOk}));
  EXPECT_EQ(temp.CountEntries(), before + 1);  // ok.txt only
}

// Declared sizes of 2 GiB - 1 and beyond: the engine takes sizes as signed
// 32-bit values; whatever they say, it ends with a result code, reads no
// further than the file and writes no more than the data holds.
TEST_F(StressTest, SizesOf2GiBAndBeyondEndCleanly) {
  const Bytes data = NoiseBytes(5000, 7);
  ZipEntryPlan shrunk = Stored("h", data);
  shrunk.method = 1;
  shrunk.compressed = ShrinkEncode(data);
  ZipEntryPlan reduced = Stored("r", data);
  reduced.method = 5;
  reduced.compressed = ReduceEncode(data, 4);
  struct Case {
    const char* what;
    ZipEntryPlan entry;
    uint32_t compressedSize, uncompressedSize;
    std::vector<int32_t> expected;
  };
  // A negative compressed size leaves Inflate no input: it meets the end of
  // its data at once, or first decodes a block header from the stale input
  // buffer and may find it malformed. Unshrink, told of more data than the
  // file holds, decodes what follows until the input runs out or its codes
  // turn invalid. Output of another size than declared fails in any case;
  // a size of all ones without a Zip64 field to resolve it is that many bytes.
  const Case cases[] = {
      {"stored, 2 GiB - 1", Stored("s", data), 0x7FFFFFFF, 0x7FFFFFFF, {uzReadError}},
      {"stored, 2 GiB", Stored("s", data), 0x80000000u, 0x80000000u, {uzArchiveError}},
      {"stored, 4 GiB - 1", Stored("s", data), 0xFFFFFFFFu, 0xFFFFFFFFu, {uzArchiveError}},
      {"deflated, 2 GiB - 1", Deflated("d", data), 0x7FFFFFFF, 0x7FFFFFFF, {uzArchiveError}},
      {"deflated, 2 GiB", Deflated("d", data), 0x80000000u, 0x80000000u, {uzReadError, uzArchiveError}},
      {"deflated, 4 GiB - 1", Deflated("d", data), 0xFFFFFFFFu, 0xFFFFFFFFu, {uzReadError, uzArchiveError}},
      {"shrunk, 2 GiB - 1", shrunk, 0x7FFFFFFF, 0x7FFFFFFF, {uzReadError, uzArchiveError}},
      {"shrunk, 2 GiB", shrunk, 0x80000000u, 0x80000000u, {uzReadError, uzArchiveError}},
      {"reduced, 2 GiB - 1 uncompressed", reduced, uint32_t(reduced.compressed.size()), 0x7FFFFFFF,
       {uzReadError}},
      {"reduced, 2 GiB uncompressed", reduced, uint32_t(reduced.compressed.size()), 0x80000000u,
       {uzArchiveError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes zip = BuildZip({c.entry});
    SetLe32(zip, 18, c.compressedSize);  // local header
    SetLe32(zip, 22, c.uncompressedSize);
    size_t central = GetLe32(zip, zip.size() - 22 + 16);
    SetLe32(zip, central + 20, c.compressedSize);
    SetLe32(zip, central + 24, c.uncompressedSize);
    temp.Write("big.zip", zip);
    int32_t result = UnzipEntry(temp.Engine("big.zip").c_str(), temp.Engine("big.out").c_str(), 0, 0, 0, 0);
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), result), c.expected.end())
        << ResultName(result);
    if (result == uzOk)
      EXPECT_EQ(temp.Read("big.out"), data);
    else
      EXPECT_FALSE(temp.Exists("big.out"));
  }
}

TEST_F(StressTest, ArchiveCommentOf65535BytesIsFoundAcrossSearchWindows) {
  std::vector<ZipEntryPlan> entries = {Stored("a.txt", TextBytes("first")),
                                       Deflated("b.txt", NoiseBytes(3000, 1))};
  ZipOptions options;
  options.comment = std::string(65535, 'z');
  temp.Write("comment.zip", BuildZip(entries, options));
  ASSERT_TRUE(IsZipArchive(temp.Engine("comment.zip").c_str()));
  std::vector<int32_t> results;
  ExtractAllFromZip(temp.Engine("comment.zip"), temp.Engine("out\\"),
                    [&](const std::string&, int32_t result) { results.push_back(result); });
  EXPECT_EQ(results, (std::vector<int32_t>{uzOk, uzOk}));
  EXPECT_EQ(temp.Read("out\\b.txt"), entries[1].data);
}

// The archive cut at every kilobyte: the entry the cut goes through fails
// cleanly and leaves no output, the entries before it still extract, and
// without its end record the archive lists nothing.
TEST_F(StressTest, ArchiveTruncatedAtEveryKilobyte) {
  // Small entries keep the work per cut small: only the entry the cut goes
  // through is decoded (up to the cut).
#ifdef _WIN32
  const size_t kEntries = 256;  // 1 MB: every file operation under Wine is slow
#else
  const size_t kEntries = 2500;  // about 10 MB
#endif
  std::vector<ZipEntryPlan> entries;
  for (size_t i = 0; i < kEntries; ++i) {
    std::string name = "e" + std::to_string(i);
    Bytes data = NoiseBytes(4000 + i % 300, uint32_t(i));
    entries.push_back(i % 2 ? Deflated(name, data) : Stored(name, data));
  }
  Bytes zip = BuildZip(entries);
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  uint32_t directory = GetLe32(zip, zip.size() - 22 + 16);
  temp.Write("cut.zip", zip);
  std::string archive = temp.Engine("cut.zip");
  std::string out = temp.Engine("cut.out");
  std::filesystem::path native = temp.Native("cut.zip");

  size_t straddling = kEntries - 1;
  for (size_t cut = zip.size() / 1024 * 1024, step = 0; cut > 0; cut -= 1024, ++step) {
    std::filesystem::resize_file(native, cut);
    // Without an end record the search reads the whole file backwards: a
    // sample of cuts is enough for the walk.
    if (step % (cut >= directory ? 16 : 512) == 0) {
      int32_t last = 0;
      ASSERT_TRUE(Walk(archive, last).empty()) << "cut at " << cut;
      ASSERT_EQ(last, kZipUnreadable) << "cut at " << cut;
    }
    if (cut >= directory) continue;
    while (straddling > 0 && size_t(offsets[straddling]) >= cut) --straddling;
    const ZipEntryPlan& e = entries[straddling];
    size_t dataEnd = offsets[straddling] + 30 + e.name.size() +
                     (e.method == 0 ? e.data.size() : e.compressed.size());
    Platform::RemoveFile(out.c_str());  // a failure leaves an earlier file as it was
    int32_t result = UnzipEntry(archive.c_str(), out.c_str(), 0, offsets[straddling], 0, 0);
    if (cut >= dataEnd) {  // the cut only took what follows the data
      ASSERT_EQ(result, uzOk) << "cut at " << cut;
      continue;
    }
    ASSERT_TRUE(result == uzReadError || result == uzArchiveError || result == uzCrcError)
        << "cut at " << cut << ": " << ResultName(result);
    ASSERT_FALSE(temp.Exists("cut.out")) << "cut at " << cut;
    if (straddling > 0 && step % 64 == 0) {
      ASSERT_EQ(UnzipEntry(archive.c_str(), out.c_str(), 0, offsets[straddling - 1], 0, 0), uzOk)
          << "cut at " << cut;
      ASSERT_EQ(temp.Read("cut.out"), entries[straddling - 1].data);
    }
  }
}

// A disk that fills up in the middle of an entry: that entry ends with
// uzWriteError and leaves nothing, the next ones are still extracted.
TEST_F(StressTest, FullDiskInMidEntryLosesThatEntryOnly) {
  std::vector<ZipEntryPlan> entries = {Stored("a.bin", NoiseBytes(100000, 1)),
                                       Deflated("b.bin", NoiseBytes(100000, 2)),
                                       Stored("c.bin", NoiseBytes(1000, 3))};
  temp.Write("full.zip", BuildZip(entries));
  struct Case {
    int writesBefore;  // 100000 bytes take four writes of up to 32768
    std::vector<int32_t> expected;
  };
  const Case cases[] = {{1, {uzWriteError, uzOk, uzOk}}, {5, {uzOk, uzWriteError, uzOk}},
                        {8, {uzOk, uzOk, uzWriteError}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writesBefore);
    std::string target = temp.Engine("out" + std::to_string(c.writesBefore) + "\\");
    Platform::ResetFaults();
    Platform::Faults().failWriteAfter = c.writesBefore;
    std::vector<int32_t> results;
    ExtractAllFromZip(temp.Engine("full.zip"), target,
                      [&](const std::string&, int32_t result) { results.push_back(result); });
    EXPECT_EQ(results, c.expected);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string file = "out" + std::to_string(c.writesBefore) + "\\" + entries[i].name;
      if (c.expected[i] == uzOk)
        EXPECT_EQ(temp.Read(file), entries[i].data) << entries[i].name;
      else
        EXPECT_FALSE(temp.Exists(file)) << entries[i].name;
    }
  }
}

}  // namespace
