// Placeholder until the decoder lands: entries of this method are refused.
#include "engine/decoders.h"
#include "engine/unzip.h"

int32_t Inflate() { return uzUnsupported; }
