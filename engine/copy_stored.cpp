// CopyStored: method 0, the entry's bytes copied from the archive to the
// output in window-sized blocks, past the input buffer and the bit input.
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"

int32_t CopyStored() {
  while (ConsumedSize < CompSize && !AbortRequested) {
    int32_t k = CompSize - ConsumedSize;
    if (k > kSlideSize) k = kSlideSize;
    uint32_t got = 0;
    if (InFile.Read(Slide, uint32_t(k), got) != 0 || got != uint32_t(k)) return uzReadError;
    if (!FlushOutput(uint16_t(k))) return uzWriteError;
    ConsumedSize += k;
    PumpMessagesIfDue();
    ReportProgress();
  }
  return AbortRequested ? uzAborted : uzOk;
}
