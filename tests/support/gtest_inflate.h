// What the Inflate tests share: a fixture that leaves the platform clean,
// the fixed codes, the general literal/length code, and tables of hand-made
// streams, each with the result and output it must give.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/deflate_entry.h"
#include "tests/support/deflate_stream.h"
#include "tests/support/temp_folder.h"

// Every extraction starts from a clean platform: no hooks, no faults.
class InflateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Platform::TestHooks() = Platform::Hooks();
    Platform::ResetFaults();
  }
  TempFolder folder_;
};

const PrefixCode& FixedLit();
const PrefixCode& FixedDist();

Bytes Slice(const Bytes& bytes, size_t from, size_t count);

// A complete literal/length code for HLIT 286 with every length symbol and
// the literals 242-255 unused: 0-239 eight bits, 240, 241 and 256-285 nine.
std::vector<uint16_t> GeneralLiteralLengths();

// A fixed block of literals standing for `data`.
Bytes FixedLiterals(const Bytes& data);

// A hand-made stream and the result it must give.
struct StreamCase {
  std::string name;
  Bytes stream;
  int32_t result;
  Bytes output;  // what an uzOk extraction writes
};

// A table of hand-made streams, filled case by case: add(name, writer,
// result, output).
struct StreamCases {
  std::vector<StreamCase> list;
  void operator()(const std::string& name, const DeflateBitWriter& w, int32_t result,
                  const Bytes& output = {}) {
    list.push_back({name, w.Finish(), result, output});
  }
};

// The case extracts with its result, and with its output where that is uzOk
// (a failed entry leaves no output).
void ExpectStreamCase(const TempFolder& folder, const StreamCase& c);

void PrintTo(const StreamCase& c, std::ostream* os);
// The test name of a case: its own.
std::string StreamCaseName(const ::testing::TestParamInfo<StreamCase>& info);

// The tables of hand-made streams, each run by TEST_P(InflateHandMade, ...).
class InflateHandMade : public InflateTest, public ::testing::WithParamInterface<StreamCase> {};
