// The engine's test seams, in its test build only.
#include "engine/engine_seams.h"

TEngineSeams EngineTestSeams;
