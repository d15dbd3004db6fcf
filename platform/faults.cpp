// The platform's test seams, in its test build only: the fault plan, the
// hooks, and the planned outcome of each file operation.
#include "platform/test_seams_internal.h"

ORVALIS_TEST_SEAMS_INSTANCE(Platform::Hooks)
ORVALIS_TEST_SEAMS_INSTANCE(Platform::FaultPlan)

namespace Platform {

namespace {

// True when the counter has run down to this operation (and disarms it).
bool TakeFault(int& counter) {
  if (counter < 0) return false;
  if (counter == 0) {
    counter = -1;
    return true;
  }
  --counter;
  return false;
}

}  // namespace

ErrorCode CreateFault() { return TakeFault(Faults().failCreateAfter) ? ErrorAccessDenied : 0; }

ErrorCode ReadFault(uint32_t& count) {
  if (TakeFault(Faults().failReadAfter)) return 23;  // ERROR_CRC: a bad sector
  if (TakeFault(Faults().shortReadAfter)) count /= 2;
  return 0;
}

ErrorCode WriteFault(uint32_t& count) {
  if (count == 0) return 0;
  if (TakeFault(Faults().failWriteAfter)) return Faults().writeError;
  if (TakeFault(Faults().shortWriteAfter)) count /= 2;
  return 0;
}

ErrorCode CloseFault() { return TakeFault(Faults().failCloseAfter) ? Faults().closeError : 0; }

ErrorCode ReplaceFault() { return TakeFault(Faults().failReplaceAfter) ? ErrorAccessDenied : 0; }

}  // namespace Platform
