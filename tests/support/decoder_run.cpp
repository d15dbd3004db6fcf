// The direct decoder runner of the legacy-method tests.
#include "tests/support/decoder_run.h"

#include <vector>

#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_setup.h"

namespace {

int32_t Decode(uint16_t method) {
  switch (method) {
    case 1: return Unshrink();
    case 2: case 3: case 4: case 5: return Unreduce(method);
    case 6: return Explode();
    default: return uzUnsupported;
  }
}

}  // namespace

LegacyOutcome RunLegacyDecoder(const TempFolder& folder, uint16_t method, const Bytes& stream,
                               const LegacyRun& run) {
  Bytes file = stream;
  file.resize(stream.size() + run.trailer, 0);
  folder.Write("stream.bin", file);
  std::vector<uint8_t> window(kSlideSize, run.slideFill);
  LegacyOutcome outcome{uzReadError, {}, 0};
  if (InFile.OpenRead(folder.Engine("stream.bin").c_str()) != 0) return outcome;
  outcome.result = uzWriteError;
  if (OutFile.CreateWrite(folder.Engine("out.bin").c_str()) != 0) return outcome;

  PrepareDecoderState(window.data(), run.compSize >= 0 ? run.compSize : int32_t(stream.size()),
                      run.uncompSize, run.flags, run.abort);
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = run.failWriteAfter;

  outcome.result = Decode(method);

  Platform::ResetFaults();
  outcome.crc = ~CrcValue;
  EndDecoderState();
  outcome.output = folder.Read("out.bin");
  return outcome;
}
