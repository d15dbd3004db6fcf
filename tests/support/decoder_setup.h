// Runs a decoder directly, without UnzipEntry: the engine state that
// UnzipEntry sets up before a decoder, and its release afterwards.
#pragma once

#include <cstdint>

// InFile and OutFile are the caller's to open; the window must hold 32768 bytes.
void PrepareDecoderState(uint8_t* window, int32_t compSize, int32_t uncompSize, uint16_t flags,
                         bool abortRequested = false);
// Closes both files, drops the window and frees the engine.
void EndDecoderState();
