// The one object of the engine's test seams: changeable in the engine's test
// build, the shipped defaults in the other.
#include "engine/engine_seams.h"

#if defined(ORVALIS_TEST_SEAMS)
TEngineSeams EngineTestSeams;
#else
const TEngineSeams EngineShippedSeams;
#endif
