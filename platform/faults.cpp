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

}  // namespace Platform
