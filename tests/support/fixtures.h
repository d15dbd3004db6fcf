// Where the shared peer fixtures (real archives from other projects' test
// suites) are, read in place: the tests skip, and the benchmark leaves its
// fixture rows out, where this machine has none.
#pragma once

#include <string>

#include "tests/support/zip_writer.h"

// The fixtures folder in the host's form: ORVALIS_FIXTURES when set, else the
// build's default (drive Z under Wine); "" when it is not a folder.
std::string FixturesDir();
// A file below it ("a/b.zip") in the host's form; "" when the fixtures are absent.
std::string FixtureHostPath(const std::string& relative);
// The same in the engine's path form. Natively the fixtures are reached
// through drive Z rooted at "/", which the scratch folders (drive C) leave
// alone, so the path holds whether it is used before or after one is made.
std::string FixtureEnginePath(const std::string& relative);
// The bytes of a fixture file (names may hold UTF-8); empty when it is missing.
Bytes FixtureBytes(const std::string& relative);
bool FixtureExists(const std::string& relative);
