// The engine state, the input refill, the output flush, message pumping and
// progress reporting.
#include "engine/engine_state.h"

#include "engine/crc32.h"

#define ENGINE_DEFINE_VARIABLE(type, name, initial) type name{initial};
ENGINE_FILES(ENGINE_DEFINE_VARIABLE)
ENGINE_ENTRY_STATE(ENGINE_DEFINE_VARIABLE)
ENGINE_PROCESS_STATE(ENGINE_DEFINE_VARIABLE)
#undef ENGINE_DEFINE_VARIABLE

const uint16_t MaskBits[17] = {0,    1,    3,    7,     15,    31,    63,    127,  255,
                               511,  1023, 2047, 4095,  8191,  16383, 32767, 65535};

void UpdateCrc(const uint8_t* data, int32_t count) {
  if (count <= 0) return;
  CrcValue = Crc32Update(CrcValue, data, uint32_t(count));
}

namespace {

void DrainAt(uint32_t now) {
  LastPumpTick = now;
  // A closed window asks the thread to quit: the extraction stops instead of
  // running on for a program that has nothing left to show it.
  if (Platform::DrainMessages(NotifyWindow)) QuitReceived = true;
  if (QuitReceived) AbortRequested = true;
}

}  // namespace

void PumpMessages() { DrainAt(Platform::TickCount()); }

// LastPumpTick stays the tick of the last drain: it is what the busy guard's
// 30000 ms rule reads, and the clock of this interval. Each drain costs a
// round trip to the window system (under Wine, to its server), so a block
// that comes sooner than the interval after a drain skips it.
void PumpMessagesIfDue() {
  const uint32_t now = Platform::TickCount();
  if (now - LastPumpTick >= kPumpIntervalMs) DrainAt(now);  // unsigned: right across the wrap
}

void ReportProgress() {
  if (CompSize == 0) return;
  // Up to a million bytes the product fits 32 bits; beyond, floating point.
  uint32_t p;
  if (ConsumedSize <= 1000000)
    p = uint32_t(ConsumedSize * 100 / CompSize);
  else
    p = uint32_t(double(ConsumedSize) * 100.0 / double(CompSize));
  uint16_t percent = uint16_t(p > 100 ? 100 : p);
  if (int16_t(percent) == LastPercent) return;
  LastPercent = int16_t(percent);
  if (NotifyWindow != 0) {
    uint16_t word = percent;
    Platform::SendProgress(NotifyWindow, NotifyCode, &word);
    AbortRequested = QuitReceived || word == 0xFFFF;
  } else if (NotifyCode != 0) {
    AbortRequested = QuitReceived || Platform::KeyIsDown(NotifyCode);
  }
}

void FillInBuf() {
  // The 2-byte allowance lets a decoder's last request run slightly past the
  // data; since reads come in whole blocks, it only fires when a further block
  // would be needed. The descriptor read is exempt: it must see real bytes.
  if (!ReadingDescriptor && int64_t(CompSize) + 2 < int64_t(ConsumedSize)) {
    InputExhausted = true;
    InLast = kInBufSize - 1;
    InPos = 0;
    return;
  }
  PumpMessagesIfDue();
  ReportProgress();
  uint32_t got = 0;
  Platform::ErrorCode error = InFile.Read(InBuf, kInBufSize, got);
  if (error != 0 || got == 0) {
    // The stale bytes of the buffer are delivered as if read; every decoder
    // stops at its next test of the flag.
    InLast = kInBufSize;
    InputExhausted = true;
  } else {
    InLast = int32_t(got);
  }
  // Wraps rather than overflows for deferred-size entries read to the end.
  ConsumedSize = int32_t(uint32_t(ConsumedSize) + uint32_t(InLast));
  InLast -= 1;
  InPos = 0;
}

bool FlushOutput(uint16_t count) {
  if (count == 0) return true;
  // Output past the declared size is malformed data: none of it is written,
  // so a hostile entry never writes more than it declares.
  if (uint64_t(WrittenSize) + count > WriteLimit) {
    WriteLimitPassed = true;
    return false;
  }
  uint32_t written = 0;
  Platform::ErrorCode error = OutFile.Write(Slide, count, written);
  UpdateCrc(Slide, count);
  WrittenSize += written;
  return error == 0 && written == count;
}
