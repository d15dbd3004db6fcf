// Internal helper of the platform builds: consumes one step of a fault counter.
#pragma once

#include "platform/platform.h"

namespace Platform {
// True when the counter has run down to this operation (and disarms it).
bool TakeFault(int& counter);
}  // namespace Platform
