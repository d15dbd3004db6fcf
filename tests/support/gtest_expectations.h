// GoogleTest expectations shared by the unit tests (the only part of the
// support folder that needs GoogleTest: the rest is the test-data kit that
// the fuzz targets and the benchmark share).
#pragma once

#include <ctime>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

// Expects `local` to be that calendar time, to the second.
void ExpectLocalTime(const std::tm& local, int year, int month, int day, int hour, int minute,
                     int second);

// Writes the entries as one archive in `folder` and extracts each through
// UnzipEntry: every one must give uzOk and its own bytes.
void ExpectEntriesExtract(const TempFolder& folder, const std::vector<ZipEntryPlan>& entries);
