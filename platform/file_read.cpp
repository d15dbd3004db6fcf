// File::Read over the read-ahead buffer, shared by both builds; the
// operating-system read itself is each build's File::ReadDirect.
#include <cstring>
#include <new>

#include "platform/faults_internal.h"
#include "platform/platform.h"

namespace Platform {

ErrorCode File::Read(void* buffer, uint32_t count, uint32_t& moved) {
  moved = 0;
  if (!IsOpen()) return ErrorInvalidHandle;
  if (ErrorCode fault = ReadFault(count)) return fault;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t held = aheadEnd_ - aheadPos_;
  if (held >= count) {
    std::memcpy(out, ahead_.get() + aheadPos_, count);
    aheadPos_ += count;
    moved = count;
    return 0;
  }
  if (held > 0) std::memcpy(out, ahead_.get() + aheadPos_, held);
  DropReadAhead();
  moved = held;
  uint32_t wanted = count - held;
  if (!ahead_) ahead_.reset(new (std::nothrow) uint8_t[kReadAheadSize]);
  uint32_t got = 0;
  if (wanted >= kReadAheadSize / 4 || !ahead_) {
    // A large read (a stored entry's blocks), or no memory for the buffer:
    // straight into the caller's, sparing a copy.
    ErrorCode error = ReadDirect(out + held, wanted, got);
    moved += got;
    return error;
  }
  ErrorCode error = ReadDirect(ahead_.get(), kReadAheadSize, got);
  if (error != 0) return error;
  uint32_t taken = got < wanted ? got : wanted;
  std::memcpy(out + held, ahead_.get(), taken);
  aheadPos_ = taken;
  aheadEnd_ = got;
  moved += taken;
  return 0;
}

}  // namespace Platform
