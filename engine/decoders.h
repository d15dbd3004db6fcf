// The decoders that UnzipEntry dispatches to, one per method family.
#pragma once

#include <cstdint>

int32_t CopyStored();                 // method 0
int32_t Unshrink();                   // method 1
int32_t Unreduce(uint16_t method);    // methods 2 to 5
int32_t Explode();                    // method 6
int32_t Inflate();                    // method 8
