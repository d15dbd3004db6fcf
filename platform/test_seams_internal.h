// Internal to the platform builds: what the test seams say about one
// operation. The test build asks the fault plan and the hooks (faults.cpp);
// the shipped build has neither, and every answer is "no fault, no hook",
// known when it is compiled.
#pragma once

#include "platform/platform.h"

namespace Platform {

#if defined(ORVALIS_TEST_SEAMS)
// The planned outcome of one file operation, taken before the real call:
// an error code to return at once, or 0 to go on (a read or a write may be
// shortened; a close still closes).
ErrorCode CreateFault();
ErrorCode ReadFault(uint32_t& count);
ErrorCode WriteFault(uint32_t& count);
ErrorCode CloseFault();
ErrorCode ReplaceFault();
// The byte that a bad sector makes unreadable to system reads, or -1.
inline int64_t UnreadableByte() { return Faults().unreadableAt; }
inline const Hooks* ActiveHooks() { return &TestHooks(); }
#else
constexpr ErrorCode CreateFault() { return 0; }
constexpr ErrorCode ReadFault(uint32_t&) { return 0; }
constexpr ErrorCode WriteFault(uint32_t&) { return 0; }
constexpr ErrorCode CloseFault() { return 0; }
constexpr ErrorCode ReplaceFault() { return 0; }
constexpr int64_t UnreadableByte() { return -1; }
constexpr const Hooks* ActiveHooks() { return nullptr; }
#endif

// Notes a failure for LastWriteFailure (0 is no failure) and returns it; in
// both builds (write_failure.cpp).
ErrorCode NoteWriteFailure(ErrorCode code);

}  // namespace Platform
