// The fault-injection plan and test hooks shared by both platform builds.
#include "platform/faults_internal.h"

namespace Platform {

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

ErrorCode WriteFault(uint32_t& count) {
  if (count == 0) return 0;
  if (TakeFault(Faults().failWriteAfter)) return Faults().writeError;
  if (TakeFault(Faults().shortWriteAfter)) count /= 2;
  return 0;
}

ErrorCode CloseFault() { return TakeFault(Faults().failCloseAfter) ? Faults().closeError : 0; }

ErrorCode ReplaceFault() { return TakeFault(Faults().failReplaceAfter) ? ErrorAccessDenied : 0; }

namespace {
ErrorCode& LastWriteFailureCode() {
  static ErrorCode code = 0;  // the program runs on one thread
  return code;
}
}  // namespace

ErrorCode NoteWriteFailure(ErrorCode code) {
  if (code != 0) LastWriteFailureCode() = code;
  return code;
}

ErrorCode LastWriteFailure() { return LastWriteFailureCode(); }
void ClearLastWriteFailure() { LastWriteFailureCode() = 0; }

}  // namespace Platform
