// Placeholder until the decoder lands: entries of this method are refused.
#include "engine/decoders.h"
#include "engine/unzip.h"

int32_t Unreduce(uint16_t) { return uzUnsupported; }
