// The installer's temporary copy of its payload archive.
#pragma once

#include <cstdint>
#include <string>

// The size of each write of the copy: big enough that a pack of hundreds of
// megabytes costs few calls, small enough that the window is served between
// two of them.
constexpr uint32_t kTempCopyBlockSize = 1u << 20;

// Writes `size` bytes to a new file at `path`, in blocks of
// kTempCopyBlockSize, draining the thread's messages between blocks at most
// every 10 ms as the engine does while it extracts, so that the window keeps
// repainting and can be closed. True when the whole copy was written; false
// when the thread's quit request came (the window was closed) before its
// end, with the partial copy removed. Any file failure raises TInstallError
// with its I/O message and leaves no partial file; when both a write and the
// close fail, the close's error is the one raised.
bool WriteTempCopy(const std::string& path, const void* data, uint32_t size);
