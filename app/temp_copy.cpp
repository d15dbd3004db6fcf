// The temporary copy of the payload, written in one block.
#include "app/temp_copy.h"

#include "app/io_errors.h"
#include "errors/install_error.h"
#include "platform/platform.h"

void WriteTempCopy(const std::string& path, const void* data, uint32_t size) {
  Platform::File file;
  if (Platform::ErrorCode code = file.CreateWrite(path.c_str()))
    throw TInstallError(IoErrorMessage(code));
  uint32_t moved = 0;
  Platform::ErrorCode code = file.Write(data, size, moved);
  if (code == 0 && moved < size) code = kShortWriteCode;
  // Closed whether the write succeeded or not; a failing close is the error
  // that counts.
  if (Platform::ErrorCode closeCode = file.Close()) code = closeCode;
  if (code == 0) return;
  Platform::RemoveFile(path.c_str());  // a partial copy is of no use to anyone
  throw TInstallError(IoErrorMessage(code));
}
