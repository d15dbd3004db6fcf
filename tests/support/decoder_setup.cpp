// The engine state around a decoder run directly by a test.
#include "tests/support/decoder_setup.h"

#include "engine/engine_state.h"

// Every variable of the entry starts from its declared initial value, as a
// nested extraction finds it; then what UnzipEntry sets before its decoder.
void PrepareDecoderState(uint8_t* window, int32_t compSize, int32_t uncompSize, uint16_t flags,
                         bool abortRequested) {
  ResetEntryState();
  EngineBusy = true;
  QuitReceived = false;
  Slide = window;
  CompSize = compSize;
  UncompSize = uncompSize;
  EntryFlags = flags;
  AbortRequested = abortRequested;
  CrcValue = 0xFFFFFFFFu;
}

void EndDecoderState() {
  InFile.Close();
  OutFile.Close();
  Slide = nullptr;
  AbortRequested = false;
  QuitReceived = false;
  EngineBusy = false;
}
