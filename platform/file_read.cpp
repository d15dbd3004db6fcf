// File::Read over the read-ahead buffer, shared by both builds; the
// operating-system read itself is each build's File::ReadDirect.
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/test_seams_internal.h"

namespace Platform {

namespace {
constexpr ErrorCode ErrorBadSector = 23;  // ERROR_CRC
}  // namespace

ErrorCode File::ReadCounted(void* buffer, uint32_t count, uint32_t& moved) {
  moved = 0;
  const int64_t unreadable = UnreadableByte();
  if (unreadable >= osPosition_ && unreadable < osPosition_ + int64_t(count)) {
    // As a real bad sector: the bytes before it may have been transferred
    // (the file pointer moves on), and the read as a whole fails.
    if (unreadable > osPosition_) {
      uint32_t before = 0;
      ReadDirect(buffer, uint32_t(unreadable - osPosition_), before);
      osPosition_ += before;
    }
    return ErrorBadSector;
  }
  ErrorCode error = ReadDirect(buffer, count, moved);
  osPosition_ += moved;
  return error;
}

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
  aheadPos_ = aheadEnd_ = 0;  // all delivered: the next read-ahead follows on
  moved = held;
  uint32_t wanted = count - held;
  if (!ahead_) ahead_.reset(new (std::nothrow) uint8_t[kReadAheadSize]);
  uint32_t got = 0;
  if (wanted >= kReadAheadSize / 4 || !ahead_) {
    // A large read (a stored entry's blocks), or no memory for the buffer:
    // straight into the caller's, sparing a copy.
    ErrorCode error = ReadCounted(out + held, wanted, got);
    moved += got;
    return error;
  }
  const int64_t wantedAt = osPosition_;
  ErrorCode error = ReadCounted(ahead_.get(), wanted > aheadSize_ ? wanted : aheadSize_, got);
  if (error != 0) {
    // The failure may lie past the bytes asked for (a bad sector further
    // on): back to them, and read exactly those, as a plain read would.
    if (ErrorCode seek = Seek(wantedAt)) return seek;
    error = ReadCounted(out + held, wanted, got);
    moved += got;
    return error;
  }
  if (aheadSize_ < kReadAheadSize) aheadSize_ *= 2;
  uint32_t taken = got < wanted ? got : wanted;
  std::memcpy(out + held, ahead_.get(), taken);
  aheadPos_ = taken;
  aheadEnd_ = got;
  moved += taken;
  return 0;
}

}  // namespace Platform
