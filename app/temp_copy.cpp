// The temporary copy of the payload, written in blocks with the window served
// between them.
#include "app/temp_copy.h"

#include <algorithm>

#include "app/io_errors.h"
#include "errors/install_error.h"
#include "platform/platform.h"

namespace {

// The engine's interval between two drains: each costs a round trip to the
// window system, and a repaint sooner than this is of no use to anyone.
constexpr uint32_t kDrainIntervalMs = 10;

}  // namespace

bool WriteTempCopy(const std::string& path, const void* data, uint32_t size) {
  Platform::File file;
  if (Platform::ErrorCode code = file.CreateWrite(path.c_str()))
    throw TInstallError(IoErrorMessage(code));
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  Platform::ErrorCode code = 0;
  bool quit = false;
  uint32_t lastDrain = Platform::TickCount();
  for (uint32_t done = 0; done < size;) {
    const uint32_t count = std::min(kTempCopyBlockSize, size - done);
    uint32_t moved = 0;
    code = file.Write(bytes + done, count, moved);
    if (code == 0 && moved < count) code = kShortWriteCode;
    if (code != 0) break;
    done += moved;
    const uint32_t now = Platform::TickCount();
    if (done < size && now - lastDrain >= kDrainIntervalMs) {  // unsigned: right across the wrap
      lastDrain = now;
      if ((quit = Platform::DrainMessages(0))) break;
    }
  }
  // Closed whether the write succeeded or not; a failing close is the error
  // that counts.
  if (Platform::ErrorCode closeCode = file.Close()) code = closeCode;
  if (code == 0 && !quit) return true;
  Platform::RemoveFile(path.c_str());  // a partial copy is of no use to anyone
  // A closed window ends the run: no box is shown for what it cut short.
  if (quit) return false;
  throw TInstallError(IoErrorMessage(code));
}
