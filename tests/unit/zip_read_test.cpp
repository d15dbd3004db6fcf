// ZipRead: the archive check (plain and self-extracting), the end-record
// search, the directory walk in whole and windowed mode, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_hooks.h"

namespace {

// The start of an executable: "MZ", bytes in the last 512-byte page, pages;
// zero-padded to `size` bytes.
Bytes MzImage(uint16_t lastPageBytes, uint16_t pages, size_t size) {
  Bytes image(size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Poke16(image, 2, lastPageBytes);
  Poke16(image, 4, pages);
  return image;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// How a whole walk went: the first result, every entry listed, and the
// result that ended it.
struct Walked {
  int32_t first = 0;
  std::vector<TZipSearchRec> entries;
  int32_t last = 0;
  uint16_t bufSize = 0;
};

Walked Walk(const std::string& path) {
  Walked walked;
  TZipSearchRec record = {};
  walked.first = FindFirstInZip(path.c_str(), record);
  walked.bufSize = record.BufSize;
  int32_t result = walked.first;
  while (result == kZipEntryFound) {
    walked.entries.push_back(record);
    result = FindNextInZip(record);
  }
  walked.last = result;
  EXPECT_EQ(record.Buffer, nullptr);  // every other result has closed the walk
  EXPECT_EQ(FindNextInZip(record), kZipNoWalkOpen);
  CloseZipSearch(record);
  return walked;
}

std::vector<std::string> Names(const Walked& walked) {
  std::vector<std::string> names;
  for (const auto& r : walked.entries) names.push_back(r.Name);
  return names;
}

class ZipReadTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    temp_.Write(name, bytes);
    return temp_.Engine(name);
  }

  ScopedTestHooks hooks_;
  TempFolder temp_;
};

struct ArchiveCheckCase {
  const char* what;
  std::string name;
  Bytes bytes;
  bool expected;
};

TEST_F(ZipReadTest, IsZipArchiveRecognisesArchivesAndSelfExtractors) {
  const Bytes zip = BuildZip({StoredEntry("x.txt", TextBytes("x"))});
  const Bytes local = Bytes(zip.begin(), zip.begin() + 4);
  const ArchiveCheckCase cases[] = {
      {"plain archive", "plain.zip", zip, true},
      {"no dot in the path", "plain", zip, false},
      {"local signature in fewer than 10 bytes", "short.zip", Concat(local, Bytes(5, 0)), false},
      {"local signature in exactly 10 bytes", "ten.zip", Concat(local, Bytes(6, 0)), true},
      {"neither archive nor executable", "text.txt", TextBytes("just some text"), false},
      {"empty file", "empty.zip", Bytes{}, false},
      {"image of 1000 bytes, header right after", "sfx.exe", Concat(MzImage(488, 2, 1000), zip),
       true},
      {"header one byte after the image", "sfx1.exe", Concat(MzImage(488, 2, 1001), zip), true},
      {"header two bytes after the image", "sfx2.exe", Concat(MzImage(488, 2, 1002), zip), false},
      {"last page full (0 bytes used means 512)", "full.exe", Concat(MzImage(0, 2, 1024), zip),
       true},
      {"nothing appended", "bare.exe", MzImage(488, 2, 1000), false},
      {"image end beyond the file", "long.exe", Concat(MzImage(0, 50, 100), zip), false},
      {"image end 0", "zero.exe", Concat(MzImage(0, 0, 64), zip), false},
      {"just MZ", "mz.exe", TextBytes("MZ!"), false},
  };
  for (const auto& c : cases) {
    std::string path = Put(c.name, c.bytes);
    EXPECT_EQ(IsZipArchive(path.c_str()), c.expected) << c.what;
  }
  EXPECT_FALSE(IsZipArchive(temp_.Engine("missing.zip").c_str()));
}

TEST_F(ZipReadTest, IsZipArchiveIsFalseForAFolderAndEntersIt) {
  ASSERT_EQ(Platform::CreateFolder(temp_.Engine("dir.zip").c_str()), 0u);
  EXPECT_FALSE(IsZipArchive(temp_.Engine("dir.zip").c_str()));
  EXPECT_FALSE(IsZipArchive(temp_.Engine("dir.zip\\").c_str()));
  // The check works by entering the folder, and stays there.
  EXPECT_TRUE(
      std::filesystem::equivalent(std::filesystem::current_path(), temp_.Native("dir.zip")));
}

struct FindFirstCase {
  const char* what;
  Bytes bytes;
  int32_t result;
};

TEST_F(ZipReadTest, FindFirstInZipResults) {
  const Bytes empty = BuildZip({});
  Bytes pastEnd = BuildZip({StoredEntry("x.txt", TextBytes("x"))});
  Poke32(pastEnd, pastEnd.size() - 22 + 16, uint32_t(pastEnd.size()) + 100);
  Bytes badRecord = BuildZip({StoredEntry("x.txt", TextBytes("x"))});
  Poke32(badRecord, badRecord.size() - 22 + 16, 1);  // points into the local header
  const FindFirstCase cases[] = {
      {"empty file", Bytes{}, kZipUnreadable},
      {"21 bytes", Bytes(21, 0), kZipUnreadable},
      {"no end record", Bytes(10000, 0), kZipUnreadable},
      {"empty archive", empty, kZipNoRoomForDirectory},
      {"empty archive behind 45 bytes", Concat(Bytes(45, 0), empty), kZipNoRoomForDirectory},
      {"empty archive behind 46 bytes", Concat(Bytes(46, 0), empty), kZipNoEntry},
      {"empty archive behind 100 bytes", Concat(Bytes(100, 0), empty), kZipNoEntry},
      {"directory offset after the end record", pastEnd, kZipUnreadable},
      {"first record with a wrong signature", badRecord, kZipNoEntry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Walked walked = Walk(Put("a.zip", c.bytes));
    EXPECT_EQ(walked.first, c.result);
    EXPECT_TRUE(walked.entries.empty());
  }
  EXPECT_EQ(Walk(temp_.Engine("missing.zip")).first, kZipUnreadable);
}

// The end record is searched in 4096-byte windows that overlap by 22 bytes:
// a comment of 4074 bytes still fits the first window, longer ones need more.
TEST_F(ZipReadTest, EndRecordIsFoundBehindCommentsOfAnyLength) {
  for (size_t length : {0, 1, 4074, 4075, 4096, 5000, 8170, 8171, 65535}) {
    SCOPED_TRACE(length);
    ZipOptions options;
    options.comment = std::string(length, 'c');
    Walked walked = Walk(Put("a.zip", BuildZip({StoredEntry("x.txt", TextBytes("x"))}, options)));
    EXPECT_EQ(walked.first, kZipEntryFound);
    EXPECT_EQ(Names(walked), std::vector<std::string>{"x.txt"});
  }
}

TEST_F(ZipReadTest, RecordFieldsAreDecodedAsTheDirectoryHoldsThem) {
  std::vector<ZipEntryPlan> entries(7);
  entries[0] = StoredEntry("a/b/c.txt", TextBytes("abc"));
  entries[0].externalAttributes = 0x12345621;  // low byte: archive + read-only
  entries[0].dosDate = (41 << 9) | (12 << 5) | 31;
  entries[0].dosTime = (23 << 11) | (59 << 5) | 29;
  entries[1] = StoredEntry("unix.txt", TextBytes("u"));
  entries[1].host = 3;
  entries[1].externalAttributes = 0x81A40020;
  entries[2] = StoredEntry("d/", Bytes{});
  entries[2].externalAttributes = 0x10;
  entries[3] = StoredEntry(std::string(300, 'n'), TextBytes("long"));
  entries[4] = StoredEntry(std::string("nul\0tail", 8), TextBytes("nul"));
  entries[5] = StoredEntry("commented.txt", TextBytes("c"));
  entries[5].comment = "a file comment does not end the walk";
  entries[5].centralExtra = NoiseBytes(20, 1);
  entries[5].localExtra = NoiseBytes(7, 2);
  entries[6] = StoredEntry("deflated.bin", NoiseBytes(50, 3));
  entries[6].method = 8;
  entries[6].compressed = NoiseBytes(20, 4);
  entries[6].descriptor = Descriptor::WithSignature;
  entries[6].flags = 6;
  const ZipOptions options{Bytes(33, 0), "archive comment"};
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries, options);

  Walked walked = Walk(Put("a.zip", BuildZip(entries, options)));
  ASSERT_EQ(walked.first, kZipEntryFound);
  EXPECT_EQ(walked.last, kZipNoEntry);
  EXPECT_EQ(Names(walked),
            (std::vector<std::string>{"a\\b\\c.txt", "unix.txt", "d\\", std::string(259, 'n'),
                                      "nul", "commented.txt", "deflated.bin"}));
  const uint16_t attributes[] = {0x21, 0, 0x10, 0, 0, 0, 0};
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const TZipSearchRec& r = walked.entries.at(i);
    const ZipEntryPlan& e = entries[i];
    const Bytes& stored = e.compressed.empty() ? e.data : e.compressed;
    EXPECT_EQ(r.Method, e.method);
    EXPECT_EQ(r.Flags, e.flags | (e.descriptor != Descriptor::None ? 8 : 0));
    EXPECT_EQ(r.CompressedSize, int32_t(stored.size()));
    EXPECT_EQ(r.UncompressedSize, int32_t(e.data.size()));
    EXPECT_EQ(r.Crc32, ReferenceCrc32(e.data));
    EXPECT_EQ(r.DateTime, uint32_t(e.dosDate) << 16 | e.dosTime);
    EXPECT_EQ(r.Attributes, attributes[i]);
    EXPECT_EQ(r.HeaderOffset, offsets[i]);
  }
}

// Entries whose directory records add up to `recordBytes` (the span is 4
// more): names of 10 characters, the last record padded by its comment.
std::vector<ZipEntryPlan> DirectoryOf(size_t recordBytes) {
  std::vector<ZipEntryPlan> entries;
  const size_t record = 46 + 10;
  while (recordBytes >= 2 * record) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05zu.txt", entries.size());
    entries.push_back(StoredEntry(name, TextBytes(name)));
    recordBytes -= record;
  }
  entries.push_back(StoredEntry("last-entry", TextBytes("last")));
  entries.back().comment = std::string(recordBytes - record, 'k');
  return entries;
}

// Spans of 64000 bytes and more are walked through a 64000-byte window that
// refills as records cross its end; every entry comes out, in order.
TEST_F(ZipReadTest, LargeDirectoriesAreWalkedThroughTheWindow) {
  for (size_t span : {63999, 64000, 64001, 64000 + 56 * 7, 200003}) {
    SCOPED_TRACE(span);
    std::vector<ZipEntryPlan> entries = DirectoryOf(span - 4);
    std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
    Walked walked = Walk(Put("big.zip", BuildZip(entries)));
    EXPECT_EQ(walked.bufSize, span >= 64000 ? 64000 : span);
    ASSERT_EQ(walked.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(walked.entries[i].Name, entries[i].name) << i;
      ASSERT_EQ(walked.entries[i].HeaderOffset, offsets[i]) << i;
    }
    EXPECT_EQ(walked.last, kZipNoEntry);
    // The walk has closed the archive it kept open.
    EXPECT_EQ(Platform::RemoveFile(temp_.Engine("big.zip").c_str()), 0u);
  }
}

// A record longer than the window (a comment of 64000 bytes or more, a name
// near 65535 bytes, every variable field at its longest) can never lie whole
// in it: it is listed from its fixed part and the start of its name, the
// rest is stepped over, and the walk goes on to the records behind it.
TEST_F(ZipReadTest, RecordsLongerThanTheWindowAreSteppedOver) {
  struct Case {
    const char* what;
    size_t nameLength, extraLength, commentLength;
  };
  const Case cases[] = {
      {"comment of 64000 bytes", 4, 0, 64000},
      {"comment of 65535 bytes", 4, 0, 65535},
      {"name of 65535 bytes", 65535, 0, 0},
      {"name of 63955 bytes: a record of 64001", 63955, 0, 0},
      {"name, extra field and comment of 65535 bytes", 65535, 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t at : {0, 1, 2}) {  // the long record first, in the middle, last
      SCOPED_TRACE(at);
      std::vector<ZipEntryPlan> entries = {StoredEntry("a.txt", TextBytes("a")),
                                           StoredEntry("b.txt", TextBytes("b"))};
      ZipEntryPlan longOne = StoredEntry(std::string(c.nameLength, 'n'), TextBytes("long"));
      longOne.centralExtra = Bytes(c.extraLength, 0);
      longOne.comment = std::string(c.commentLength, 'k');
      entries.insert(entries.begin() + long(at), longOne);
      std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
      Walked walked = Walk(Put("a.zip", BuildZip(entries)));
      EXPECT_EQ(walked.bufSize, 64000);
      ASSERT_EQ(walked.entries.size(), entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(walked.entries[i].Name, entries[i].name.substr(0, 259)) << i;
        EXPECT_EQ(walked.entries[i].HeaderOffset, offsets[i]) << i;
        EXPECT_EQ(walked.entries[i].UncompressedSize, int32_t(entries[i].data.size())) << i;
      }
      EXPECT_EQ(walked.last, kZipNoEntry);
    }
  }
}

// A signature of an end record inside the archive comment (or after the
// archive) is passed over when it does not fit: the search goes on towards
// the start for the end record that names the directory.
TEST_F(ZipReadTest, EndSignaturesThatDoNotFitTheArchiveArePassedOver) {
  const std::vector<ZipEntryPlan> entries = {StoredEntry("x.txt", TextBytes("x")),
                                             StoredEntry("y.txt", TextBytes("y"))};
  const Bytes nested = BuildZip({StoredEntry("inner.txt", TextBytes("inner"))});
  Bytes fake = {0x50, 0x4B, 0x05, 0x06};
  fake.resize(22 + 10, 0x33);  // entries, sizes, offset and comment length of junk
  Bytes fakeAtTheEnd = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 9, 0, 0, 0, 3, 0, 0, 0,
                        0, 0};  // its comment reaches the end; offset 3 names no record
  struct Case {
    const char* what;
    std::string comment;
    Bytes trailer;  // bytes after the archive and its comment
  };
  const Case cases[] = {
      {"a fake end record in the comment", std::string(fake.begin(), fake.end()) + "tail", {}},
      {"an archive stored at the end of the comment", std::string(nested.begin(), nested.end()),
       {}},
      {"a fake end record that ends the comment", "c" + std::string(fakeAtTheEnd.begin(),
                                                                    fakeAtTheEnd.end()), {}},
      {"bytes after the archive", "", TextBytes("trailing bytes")},
      {"a fake end record after the archive", "", fake},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipOptions options;
    options.comment = c.comment;
    Walked walked =
        Walk(Put("a.zip", Concat(BuildZip(entries, options), c.trailer)));
    EXPECT_EQ(walked.first, kZipEntryFound);
    EXPECT_EQ(Names(walked), (std::vector<std::string>{"x.txt", "y.txt"}));
  }
  // With no end record that names its directory, the one whose comment
  // reaches the end of the file is taken, as before.
  Bytes pointsNowhere = BuildZip(entries);
  Poke32(pointsNowhere, EndRecordPosition(pointsNowhere) + 16, 3);
  EXPECT_EQ(Walk(Put("a.zip", pointsNowhere)).first, kZipNoEntry);
  // An archive without entries, followed by other bytes, is still one.
  ZipOptions prefixed;
  prefixed.prefix = Bytes(100, 0);
  EXPECT_EQ(Walk(Put("a.zip", Concat(BuildZip({}, prefixed), TextBytes("tail")))).first,
            kZipNoEntry);
}

struct CoverCase {
  const char* what;
  Bytes zip;
  int failReadAfter;  // -1: no failed read
  size_t listed;
  bool covered;
};

// The end record declares the directory's records and bytes: a walk that
// ends before them (a damaged record, a failed read, a count or size that
// promises more) has not covered the directory, whatever it listed.
TEST_F(ZipReadTest, WalkCoveredTheDirectoryComparesWithTheEndRecord) {
  std::vector<ZipEntryPlan> thirteen;
  for (int i = 0; i < 13; ++i)
    thirteen.push_back(StoredEntry("e" + std::to_string(i), TextBytes(std::to_string(i))));
  const Bytes intact = BuildZip(thirteen);
  Bytes fifthDamaged = intact;
  fifthDamaged[CentralRecordPositions(intact)[4]] = 'X';
  Bytes countHigh = intact;
  Poke16(countHigh, EndRecordPosition(intact) + 10, 14);
  Bytes sizeHigh = intact;
  Poke32(sizeHigh, EndRecordPosition(intact) + 12,
         uint32_t(EndRecordPosition(intact) - CentralRecordPositions(intact)[0] + 1));
  Bytes zip64Markers = intact;
  Poke16(zip64Markers, EndRecordPosition(intact) + 10, 0xFFFF);
  Poke32(zip64Markers, EndRecordPosition(intact) + 12, 0xFFFFFFFFu);
  ZipOptions zip64End;
  zip64End.zip64End = true;
  const Bytes zip64 = BuildZip(thirteen, zip64End);
  Bytes big = BuildZip(DirectoryOf(100000 - 4));
  const CoverCase cases[] = {
      {"ZIP64 end record, markers in the end record", zip64, -1, 13, true},
      {"intact", intact, -1, 13, true},
      {"5th record's signature damaged", fifthDamaged, -1, 4, false},
      {"end record counts one record more", countHigh, -1, 13, false},
      {"end record counts one directory byte more", sizeHigh, -1, 13, false},
      // Without a ZIP64 end record the markers are what they say: 65535
      // records, which the walk did not find.
      {"ZIP64 markers in the end record, no ZIP64 end record", zip64Markers, -1, 13, false},
      {"no end record", Bytes(intact.begin(), intact.end() - 1), -1, 0, false},
      {"empty archive", BuildZip({}), -1, 0, true},
      {"windowed, intact", big, -1, DirectoryOf(100000 - 4).size(), true},
      {"windowed, refill fails", big, 3, 0, false},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Put("a.zip", c.zip);
    Platform::ResetFaults();
    Platform::Faults().failReadAfter = c.failReadAfter;
    TZipSearchRec record;
    std::memset(&record, 0x5A, sizeof record);  // the walk sets its tally itself
    size_t listed = 0;
    for (int32_t r = FindFirstInZip(path.c_str(), record); r == kZipEntryFound;
         r = FindNextInZip(record))
      ++listed;
    CloseZipSearch(record);
    Platform::ResetFaults();
    if (c.failReadAfter < 0) {
      EXPECT_EQ(listed, c.listed);
    }
    EXPECT_EQ(WalkCoveredTheDirectory(record), c.covered);
  }
}

struct ShortReadCase {
  const char* what;
  size_t span;
  // Reads: 0 the end record, 1 the signature at its directory offset, 2 the
  // directory, 3 the first refill.
  int shortReadAfter;
  int failReadAfter;
  int32_t first;
  bool complete;  // every entry listed, else exactly those the bytes read hold
};

// Decoding never goes past the bytes actually read; a windowed walk reads on
// where a short read stopped, so nothing is lost there.
TEST_F(ZipReadTest, ShortAndFailedReadsBoundTheWalk) {
  const ShortReadCase cases[] = {
      {"whole mode, short directory read", 20000, 2, -1, kZipEntryFound, false},
      {"windowed, short first read", 100000, 2, -1, kZipEntryFound, true},
      {"windowed, short refill", 100000, 3, -1, kZipEntryFound, true},
      {"end record read fails", 20000, -1, 0, kZipUnreadable, false},
      {"directory read fails", 20000, -1, 2, kZipUnreadable, false},
      {"refill fails", 100000, -1, 3, kZipEntryFound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZipEntryPlan> entries = DirectoryOf(c.span - 4);
    std::string path = Put("a.zip", BuildZip(entries));
    Platform::ResetFaults();
    Platform::Faults().shortReadAfter = c.shortReadAfter;
    Platform::Faults().failReadAfter = c.failReadAfter;
    Walked walked = Walk(path);
    EXPECT_EQ(walked.first, c.first);
    if (c.complete) {
      EXPECT_EQ(walked.entries.size(), entries.size());
      continue;
    }
    // Exactly the records that end within the bytes read are listed.
    size_t read = c.first != kZipEntryFound ? 0
                  : c.shortReadAfter >= 0 ? std::min<size_t>(c.span, 64000) / 2
                                          : 64000;
    size_t end = 0, expected = 0;
    for (const auto& e : entries) {
      end += 46 + e.name.size() + e.comment.size();
      if (end > read) break;
      ++expected;
    }
    EXPECT_EQ(walked.entries.size(), expected);
    EXPECT_LT(walked.entries.size(), entries.size());
    for (size_t i = 0; i < walked.entries.size(); ++i)
      EXPECT_EQ(walked.entries[i].Name, entries[i].name);
  }
}

TEST_F(ZipReadTest, CloseZipSearchOnAClosedWalkDoesNothing) {
  TZipSearchRec record = {};
  CloseZipSearch(record);
  EXPECT_EQ(FindNextInZip(record), kZipNoWalkOpen);
  ASSERT_EQ(
      FindFirstInZip(
          Put("a.zip", BuildZip({StoredEntry("x", Bytes{}), StoredEntry("y", Bytes{})})).c_str(),
          record),
      kZipEntryFound);
  EXPECT_NE(record.Buffer, nullptr);
  CloseZipSearch(record);  // before the end: releases the walk
  EXPECT_EQ(record.Buffer, nullptr);
  CloseZipSearch(record);
  EXPECT_EQ(FindNextInZip(record), kZipNoWalkOpen);
}

}  // namespace

namespace {

// The end record is searched backwards in 4 KB windows that overlap, so that
// a record straddling two of them is found: here it starts 1 to 21 bytes
// before the last window.
TEST_F(ZipReadTest, EndRecordStraddlingTwoSearchWindowsIsFound) {
  for (size_t before : {1, 11, 21}) {
    SCOPED_TRACE(before);
    ZipOptions options;
    options.comment = std::string(4096 - 22 + before, 'c');
    const Bytes zip = BuildZip({StoredEntry("a.bin", NoiseBytes(10000, 3))}, options);
    ASSERT_EQ(zip.size() - 4096 - before, zip.size() - 22 - options.comment.size());
    std::string path = Put("a.zip", zip);
    TZipSearchRec record = {};
    EXPECT_EQ(FindFirstInZip(path.c_str(), record), kZipEntryFound);
    CloseZipSearch(record);
  }
}

}  // namespace
