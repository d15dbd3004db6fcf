// The fault-injection plan and test hooks shared by both platform builds.
#include "platform/faults_internal.h"

namespace Platform {

// Keeps one process-wide fault plan and one set of hooks, and lets a file operation spend a step
// of its counter before the real call: a counter at 2 lets two operations through, fails the third
// and then rests at -1.
FaultPlan& Faults() {
  static FaultPlan plan;
  return plan;
}

void ResetFaults() { Faults() = FaultPlan(); }

Hooks& TestHooks() {
  static Hooks hooks;
  return hooks;
}

bool TakeFault(int& counter) {
  if (counter < 0) return false;
  if (counter == 0) {
    counter = -1;
    return true;
  }
  --counter;
  return false;
}

ErrorCode CreateFault() { return TakeFault(Faults().failCreateAfter) ? ErrorAccessDenied : 0; }

ErrorCode ReadFault(uint32_t& count) {
  if (TakeFault(Faults().failReadAfter)) return 23;  // ERROR_CRC: a bad sector
  if (TakeFault(Faults().shortReadAfter)) count /= 2;
  return 0;
}

ErrorCode WriteFault(uint32_t count) {
  // The count test comes first, so an empty write spends no step.
  return count > 0 && TakeFault(Faults().failWriteAfter) ? Faults().writeError : 0;
}

ErrorCode ReplaceFault() { return TakeFault(Faults().failReplaceAfter) ? ErrorAccessDenied : 0; }

}  // namespace Platform
