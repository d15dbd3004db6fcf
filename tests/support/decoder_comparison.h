// A decoder run against a model of it: the same stream under the same
// conditions (declared sizes, cut files, failing or short reads and writes,
// aborts from the progress receiver), with everything the run shows kept for
// comparison: result, output, drains and reports, window and engine state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/engine_view.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

// What may go wrong in one run; -1 (or no cut) for nothing.
struct Condition {
  int32_t declaredSize = -1;  // CompSize; -1: the stream's length
  size_t fileSize = SIZE_MAX; // the archive file ends here (reads then return 0)
  int abortAtReport = -1;     // the receiver answers 65535 to this report (0 the first)
  int failWriteAfter = -1;
  int shortReadAfter = -1;
  int failReadAfter = -1;

  bool Nothing() const;
  std::string Describe() const;
};

struct RunResult {
  int32_t result = 0;
  Bytes output;                     // what the output file holds
  std::vector<std::string> events;  // drains and reports, with the input read so far
  Bytes window;
  TEngineView state;
};

// Runs `decoder` on `stream` (then bytes unlike the stream's, as an archive
// has more there) under `c`, with a clock that makes every third refill or
// so due for a drain. Both runs of a comparison share `window` (cleared
// here), so that the engine states they leave name the same Slide.
RunResult RunDecoder(const TempFolder& folder, const Bytes& stream, const Condition& c,
                     int32_t (*decoder)(), std::vector<uint8_t>& window);

// Cuts and failures at the edges of the input blocks and at random places,
// aborts at every kind of report, and an abort met with the end of the
// input; the first condition is that nothing goes wrong.
std::vector<Condition> ConditionsFor(size_t streamSize, std::mt19937& random);
