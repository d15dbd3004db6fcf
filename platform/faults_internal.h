// Internal helper of the platform builds: consumes one step of a fault counter.
#pragma once

#include "platform/platform.h"

namespace Platform {
// True when the counter has run down to this operation (and disarms it).
bool TakeFault(int& counter);

// The planned outcome of one file operation, taken before the real call:
// an error code to return at once, or 0 to go on (a read or a write may be
// shortened; a close still closes).
ErrorCode CreateFault();
ErrorCode ReadFault(uint32_t& count);
ErrorCode WriteFault(uint32_t& count);
ErrorCode CloseFault();
ErrorCode ReplaceFault();

// Notes a failure for LastWriteFailure (0 is no failure) and returns it.
ErrorCode NoteWriteFailure(ErrorCode code);
}  // namespace Platform
