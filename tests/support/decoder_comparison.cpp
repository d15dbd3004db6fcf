// A decoder run against a model of it, with everything the run shows kept.
#include "tests/support/decoder_comparison.h"

#include "engine/engine_state.h"
#include "platform/platform.h"
#include "tests/support/decoder_setup.h"

bool Condition::Nothing() const {
  return declaredSize < 0 && fileSize == SIZE_MAX && abortAtReport < 0 && failWriteAfter < 0 &&
         shortReadAfter < 0 && failReadAfter < 0;
}

std::string Condition::Describe() const {
  return "declared " + std::to_string(declaredSize) + ", file " +
         (fileSize == SIZE_MAX ? std::string("whole") : std::to_string(fileSize)) +
         ", abort at report " + std::to_string(abortAtReport) + ", write fails after " +
         std::to_string(failWriteAfter) + ", short read after " +
         std::to_string(shortReadAfter) + ", read fails after " + std::to_string(failReadAfter);
}

RunResult RunDecoder(const TempFolder& folder, const Bytes& stream, const Condition& c,
                     int32_t (*decoder)(), std::vector<uint8_t>& window) {
  Bytes file = stream;
  file.resize(stream.size() + 64, 0xA5);
  if (c.fileSize < file.size()) file.resize(c.fileSize);
  RunResult run;
  run.result = uzReadError;
  if (!folder.Write("stream.bin", file)) return run;
  window.assign(kSlideSize, 0);
  if (InFile.OpenRead(folder.Engine("stream.bin").c_str()) != 0) return run;
  if (OutFile.CreateWrite(folder.Engine("out.bin").c_str()) != 0) return run;
  PrepareDecoderState(window.data(),
                      c.declaredSize >= 0 ? c.declaredSize : int32_t(stream.size()), 0, 0);
  NotifyWindow = 1;
  LastPumpTick = 0;

  uint32_t clock = 0;
  int reports = 0;
  Platform::Hooks& hooks = Platform::TestHooks();
  hooks.tickCount = [&clock] { return clock += 4; };
  hooks.drainMessages = [&run] {
    run.events.push_back("drain at " + std::to_string(ConsumedSize));
  };
  hooks.sendProgress = [&](uint16_t, int16_t, uint16_t* word) {
    run.events.push_back("report " + std::to_string(*word) + " at " +
                         std::to_string(ConsumedSize));
    if (reports++ == c.abortAtReport) *word = 0xFFFF;
  };
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = c.failWriteAfter;
  Platform::Faults().shortReadAfter = c.shortReadAfter;
  Platform::Faults().failReadAfter = c.failReadAfter;

  run.result = decoder();

  Platform::ResetFaults();
  hooks = Platform::Hooks();
  run.state = TEngineView::Now();
  run.window.assign(window.begin(), window.end());
  EndDecoderState();
  run.output = folder.Read("out.bin");
  return run;
}

// Cuts and failures at the edges of the input blocks and at random places,
// aborts at every kind of report, and an abort met with the end of the input.
std::vector<Condition> ConditionsFor(size_t streamSize, std::mt19937& random) {
  std::vector<Condition> conditions(1);  // nothing goes wrong
  const int32_t size = int32_t(streamSize);
  // A refill after n blocks finds the input used up when the declared size
  // is n * 2048 - 3 or less; a file that ends at or just past a block edge
  // ends a read there, or the next.
  for (int32_t edge = 0; edge <= size + kInBufSize; edge += kInBufSize) {
    for (int32_t delta : {-3, -2}) {
      if (edge + delta < 0) continue;
      Condition declared;
      declared.declaredSize = edge + delta;
      conditions.push_back(declared);
    }
    for (int32_t delta : {0, 1}) {
      Condition ended;
      ended.fileSize = size_t(edge + delta);
      conditions.push_back(ended);
    }
  }
  for (int k = 0; k < 12; ++k) {
    Condition c;
    switch (k % 6) {
      case 0: c.declaredSize = int32_t(random() % (streamSize + 1)); break;
      case 1: c.fileSize = random() % (streamSize + 1); break;
      case 2: c.abortAtReport = int(random() % 60); break;
      case 3: c.failWriteAfter = int(random() % 3); break;
      case 4: c.shortReadAfter = int(random() % (streamSize / kInBufSize + 2)); break;
      case 5: c.failReadAfter = int(random() % (streamSize / kInBufSize + 2)); break;
    }
    if (k >= 6) {  // and an abort on top
      c.abortAtReport = int(random() % 60);
      if (random() % 2 == 0) c.shortReadAfter = int(random() % 8);
    }
    conditions.push_back(c);
  }
  return conditions;
}
