// The engine state around a decoder run directly by a test.
#include "tests/support/decoder_setup.h"

#include "engine/engine_state.h"

void PrepareDecoderState(uint8_t* window, int32_t compSize, int32_t uncompSize, uint16_t flags,
                         bool abortRequested) {
  EngineBusy = true;
  Slide = window;
  CompSize = compSize;
  UncompSize = uncompSize;
  EntryFlags = flags;
  ConsumedSize = 0;
  InputExhausted = false;
  ReadingDescriptor = false;
  NotifyWindow = 0;
  NotifyCode = 0;
  LastPercent = 0;
  AbortRequested = abortRequested;
  QuitReceived = false;
  CrcValue = 0xFFFFFFFFu;
  WrittenSize = 0;
  WriteLimit = kNoWriteLimit;
  WriteLimitPassed = false;
}

void EndDecoderState() {
  InFile.Close();
  OutFile.Close();
  Slide = nullptr;
  AbortRequested = false;
  QuitReceived = false;
  EngineBusy = false;
}
