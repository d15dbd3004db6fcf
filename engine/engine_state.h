// The engine's process-wide state and the primitives through which every
// decoder reads its bits (least significant bit first) and writes its window.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/unzip.h"
#include "platform/platform.h"

constexpr int kInBufSize = 2048;      // fixed input block of the engine
constexpr int kSlideSize = 32768;     // output window
constexpr int32_t kDeferredSize = 2147483547;  // sizes left to a data descriptor
constexpr uint32_t kPumpIntervalMs = 10;  // least time between two drains before blocks

// The output side's bound: FlushOutput never lets the entry's output grow
// past WriteLimit bytes (kNoWriteLimit when the size is not known before the
// data); a flush that would is refused whole and sets WriteLimitPassed.
constexpr uint64_t kNoWriteLimit = UINT64_MAX;

using TInBuffer = uint8_t[kInBufSize];

// ===== The state, declared once =====
//
// Each list gives every variable of one kind as X(type, name, initial value);
// the variables themselves, the exchange of a nested extraction and the
// views that tests take are all made from these lists, so that none of them
// can leave a variable out.

// The two files of one extraction, opened by UnzipEntry (or a test's set-up).
#define ENGINE_FILES(X) \
  X(Platform::File, InFile, )  /* the archive, positioned at the entry's data */ \
  X(Platform::File, OutFile, ) /* the output file */

// The rest of one extraction's state: what a nested extraction (on a stale
// busy flag) must find fresh and hand back untouched.
#define ENGINE_ENTRY_STATE(X) \
  X(TInBuffer, InBuf, )                                                          \
  X(int16_t, InPos, 0)           /* next byte of InBuf to deliver */             \
  X(int32_t, InLast, -1)         /* last valid byte of InBuf; -1 when empty */   \
  X(bool, InputExhausted, false)                                                 \
  X(uint32_t, BitBuf, 0)         /* bit 0 is the next bit of the stream */       \
  X(uint8_t, BitCount, 0)        /* valid bits in BitBuf */                      \
  X(uint8_t*, Slide, nullptr)    /* 32768-byte window, owned by UnzipEntry */    \
  X(uint16_t, SlidePos, 0)                                                       \
  X(int32_t, CompSize, 0)                                                        \
  X(int32_t, ConsumedSize, 0)    /* compressed bytes read so far (whole blocks) */ \
  X(int32_t, UncompSize, 0)                                                      \
  X(uint32_t, CrcValue, 0)                                                       \
  X(uint16_t, EntryFlags, 0)                                                     \
  X(uint16_t, NotifyWindow, 0)                                                   \
  X(int16_t, NotifyCode, 0)                                                      \
  X(int16_t, LastPercent, 0)                                                     \
  X(bool, AbortRequested, false)                                                 \
  /* Set while UnzipEntry reads a data descriptor: the refill then reads the */  \
  /* real bytes that follow the data instead of declaring the input used up. */  \
  X(bool, ReadingDescriptor, false)                                              \
  X(uint32_t, WrittenSize, 0)    /* bytes the entry has written so far */        \
  X(uint64_t, WriteLimit, kNoWriteLimit)                                         \
  X(bool, WriteLimitPassed, false)

// What belongs to the process rather than to one extraction: the busy
// guard reads these across extractions, so an exchange leaves them alone.
#define ENGINE_PROCESS_STATE(X) \
  X(bool, EngineBusy, false)                                                     \
  X(uint32_t, LastPumpTick, 0)                                                   \
  /* Set when a pump met the thread's quit request: the running extraction */    \
  /* is then aborted, whatever the progress receiver answers. */                 \
  X(bool, QuitReceived, false)

#define ENGINE_DECLARE_VARIABLE(type, name, initial) extern type name;
ENGINE_FILES(ENGINE_DECLARE_VARIABLE)
ENGINE_ENTRY_STATE(ENGINE_DECLARE_VARIABLE)
ENGINE_PROCESS_STATE(ENGINE_DECLARE_VARIABLE)
#undef ENGINE_DECLARE_VARIABLE

extern const uint16_t MaskBits[17];  // 2^n - 1

// One kind of state held apart, each field named as its variable and
// starting from the variable's initial value. Exchange trades every field
// with the engine's own: once to take the state aside, once more to hand it
// back.
#define ENGINE_STATE_FIELD(type, name, initial) type name{initial};
#define ENGINE_STATE_SWAP(type, name, initial) swap(name, ::name);
#define ENGINE_STATE_COPY(LIST, TName)             \
  struct TName {                                   \
    LIST(ENGINE_STATE_FIELD)                       \
    void Exchange() {                              \
      using std::swap;                             \
      LIST(ENGINE_STATE_SWAP)                      \
    }                                              \
  };
ENGINE_STATE_COPY(ENGINE_FILES, TEngineFiles)
ENGINE_STATE_COPY(ENGINE_ENTRY_STATE, TEntryState)
#undef ENGINE_STATE_COPY
#undef ENGINE_STATE_SWAP
#undef ENGINE_STATE_FIELD

// Every variable of one extraction, for a nested call that found the busy
// flag stale: it runs on its own state and hands the interrupted extraction
// back exactly what it had.
struct TEngineSnapshot {
  TEngineFiles Files;
  TEntryState Entry;
  void Exchange() {
    Files.Exchange();
    Entry.Exchange();
  }
};

// Puts every variable of ENGINE_ENTRY_STATE back to its initial value; the
// files and the process-wide state stay as they are.
inline void ResetEntryState() {
  TEntryState fresh;
  fresh.Exchange();
}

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

// NeedBits and DumpBits, and the bit input that decoding loops hold in
// locals, are in engine/bit_input.h.

// Empties the input side so that the next read refills from the archive.
inline void ResetBitInput() {
  InPos = 0;
  InLast = -1;
  BitBuf = 0;
  BitCount = 0;
}
