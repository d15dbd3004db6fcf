// The ZIP writer's streaming mode (the benchmark's archives): the same bytes
// as the in-memory archives of the tests, handed over piece by piece, and a
// failed close when an entry's bytes fall short of its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/zip_file_writer.h"
#include "tests/support/zip_writer.h"

namespace {

const Bytes& StoredBytes(const ZipEntryPlan& plan) {
  return plan.compressed.empty() && plan.method == 0 ? plan.data : plan.compressed;
}

std::vector<ZipEntryPlan> MixedEntries() {
  std::vector<ZipEntryPlan> entries;
  entries.push_back(StoredEntry("plain.txt", TextBytes("stored bytes")));
  ZipEntryPlan streamed;
  streamed.name = "dir/streamed.bin";
  streamed.method = 8;
  streamed.data = NoiseBytes(3000, 5);
  streamed.compressed = NoiseBytes(1234, 6);  // any bytes: nothing decodes them here
  streamed.descriptor = Descriptor::WithSignature;
  streamed.sizesInLocalHeader = false;
  entries.push_back(streamed);
  ZipEntryPlan unix;
  unix.name = "unix.sh";
  unix.data = NoiseBytes(100, 7);
  unix.host = 3;
  unix.externalAttributes = 0755u << 16;
  unix.versionNeeded = 10;
  unix.dosTime = 0x6000;
  unix.dosDate = 0x5821;
  unix.comment = "entry comment";
  unix.localExtra = TextBytes("LX");
  unix.centralExtra = TextBytes("CX12");
  unix.descriptor = Descriptor::WithoutSignature;
  entries.push_back(unix);
  return entries;
}

}  // namespace

TEST(ZipFileWriter, WritesTheBytesOfTheInMemoryWriter) {
  TempFolder folder;
  const std::vector<ZipEntryPlan> entries = MixedEntries();
  ZipFileWriter zip;
  ASSERT_TRUE(zip.Create(folder.Native("streamed.zip")));
  for (const ZipEntryPlan& plan : entries) {
    const Bytes& stored = StoredBytes(plan);
    ZipEntrySums sums{ReferenceCrc32(plan.data), uint32_t(stored.size()), uint32_t(plan.data.size())};
    zip.Add(plan, sums, [&](const ZipFileWriter::Sink& write) {
      for (size_t at = 0; at < stored.size(); at += 7)
        write(stored.data() + at, std::min<size_t>(7, stored.size() - at));
    });
  }
  ASSERT_TRUE(zip.Close());
  EXPECT_TRUE(folder.Read("streamed.zip") == BuildZip(entries));
}

TEST(ZipFileWriter, AnEntryShortOfItsSizeFailsTheClose) {
  TempFolder folder;
  ZipFileWriter zip;
  ASSERT_TRUE(zip.Create(folder.Native("short.zip")));
  ZipEntryHeader header;
  header.name = "short.bin";
  const Bytes data = TextBytes("four");
  // Five bytes announced, four handed over.
  zip.Add(header, ZipEntrySums{ReferenceCrc32(data), 5, 5},
          [&](const ZipFileWriter::Sink& write) { write(data.data(), data.size()); });
  EXPECT_FALSE(zip.Close());
}
