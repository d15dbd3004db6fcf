// The unit tests' shared GoogleTest expectations.
#include "tests/support/gtest_expectations.h"

#include <gtest/gtest.h>

#include "engine/unzip.h"

// Both helpers check with EXPECT, so one mismatch is recorded and the remaining fields or entries
// are still checked.
void ExpectLocalTime(const std::tm& local, int year, int month, int day, int hour, int minute,
                     int second) {
  // tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
  EXPECT_EQ(local.tm_year + 1900, year);
  EXPECT_EQ(local.tm_mon + 1, month);
  EXPECT_EQ(local.tm_mday, day);
  EXPECT_EQ(local.tm_hour, hour);
  EXPECT_EQ(local.tm_min, minute);
  EXPECT_EQ(local.tm_sec, second);
}

void ExpectEntriesExtract(const TempFolder& folder, const std::vector<ZipEntryPlan>& entries) {
  folder.Write("a.zip", BuildZip(entries));
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryPlan& entry = entries[i];
    EXPECT_EQ(UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine(entry.name).c_str(), 0,
                         offsets[i], 0, 0),
              uzOk)
        << entry.name;
    // Comparing inside EXPECT_TRUE makes a failure print the entry's name instead of both byte
    // arrays.
    EXPECT_TRUE(folder.Read(entry.name) == entry.data) << entry.name;
  }
}
