// The engine's process-wide state and the primitives through which every
// decoder reads its bits (least significant bit first) and writes its window.
#pragma once

#include <cstdint>

#include "engine/unzip.h"
#include "platform/platform.h"

constexpr int kInBufSize = 2048;      // fixed input block of the engine
constexpr int kSlideSize = 32768;     // output window
constexpr int32_t kDeferredSize = 2147483547;  // sizes left to a data descriptor
constexpr uint32_t kPumpIntervalMs = 10;  // least time between two drains before blocks

extern Platform::File InFile;
extern Platform::File OutFile;
extern uint8_t InBuf[kInBufSize];
extern int16_t InPos;          // next byte of InBuf to deliver
extern int32_t InLast;         // last valid byte of InBuf; -1 when empty
extern bool InputExhausted;
extern uint32_t BitBuf;        // bit 0 is the next bit of the stream
extern uint8_t BitCount;       // valid bits in BitBuf
extern const uint16_t MaskBits[17];  // 2^n - 1
extern uint8_t* Slide;         // 32768-byte window, owned by UnzipEntry
extern uint16_t SlidePos;
extern int32_t CompSize;
extern int32_t ConsumedSize;   // compressed bytes read so far (whole blocks)
extern int32_t UncompSize;
extern uint32_t CrcValue;
extern uint16_t EntryFlags;
extern uint16_t NotifyWindow;
extern int16_t NotifyCode;
extern int16_t LastPercent;
extern bool AbortRequested;
extern bool EngineBusy;
extern uint32_t LastPumpTick;
// Set when a pump met the thread's quit request: the running extraction is
// then aborted, whatever the progress receiver answers.
extern bool QuitReceived;
// Set while UnzipEntry reads a data descriptor: the refill then reads the real
// bytes that follow the data instead of declaring the input used up.
extern bool ReadingDescriptor;
// The output side's bound: FlushOutput never lets the entry's output grow
// past WriteLimit bytes (kNoWriteLimit when the size is not known before the
// data); a flush that would is refused whole and sets WriteLimitPassed.
constexpr uint32_t kNoWriteLimit = 0xFFFFFFFFu;
extern uint32_t WrittenSize;   // bytes the entry has written so far
extern uint32_t WriteLimit;
extern bool WriteLimitPassed;

void UpdateCrc(const uint8_t* data, int32_t count);
// Records the tick in LastPumpTick and drains the message queue: at the
// start of each entry.
void PumpMessages();
// The same before a block, when at least kPumpIntervalMs have passed since
// the last drain; otherwise nothing.
void PumpMessagesIfDue();
void ReportProgress();
void FillInBuf();
bool FlushOutput(uint16_t count);

inline void ReadByte(uint8_t& b) {
  if (InPos > InLast) FillInBuf();
  b = InBuf[InPos++];
}

// On return BitCount >= n; n is at most 16.
inline void NeedBits(uint8_t n) {
  while (BitCount < n) {
    if (InPos > InLast) FillInBuf();
    BitBuf |= uint32_t(InBuf[InPos++]) << BitCount;
    BitCount = uint8_t(BitCount + 8);
  }
}

inline void DumpBits(uint8_t n) {
  BitBuf >>= n;
  BitCount = uint8_t(BitCount - n);
}

// Empties the input side so that the next read refills from the archive.
inline void ResetBitInput() {
  InPos = 0;
  InLast = -1;
  BitBuf = 0;
  BitCount = 0;
}
