// A test-only shrink (method 1) encoder: LZW from 9 bits, widened with the
// control sequence 256, 1 when a code no longer fits; no partial clearing
// (the dictionary simply stops growing when all 7936 codes are taken).
#pragma once

#include "tests/support/zip_writer.h"

// `data` must not be empty: a shrunk stream always starts with one code.
Bytes ShrinkForTest(const Bytes& data);
