// Unreduce: methods 2 to 5, bytes coded against follower sets, then runs
// introduced by the marker byte 144 copied from a 16 KB window.
#include <array>
#include <memory>
#include <new>

#include "engine/bit_input.h"
#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "engine/window_copy.h"

namespace {

constexpr uint32_t kReduceWindow = 16384;
constexpr uint8_t kMarker = 144;  // 0x90: starts a run, or a literal 144 when 0 follows
constexpr int kFollowerSlots = 64;

// Row x of Sets holds the Count[x] followers of byte x; unused slots stay
// 0, so an index beyond a set's count reads byte 0. They live for one call
// only: a nested extraction (on a stale busy flag) has its own.
struct TFollowerSets {
  uint16_t Sets[256][kFollowerSlots];
  uint8_t Count[256];
};

// What the next byte of the expanded stream is: a byte of its own or the
// marker; after the marker, a literal 144 (0) or the length half of a run
// (V); the run's extra length byte when the length half is all ones; the
// low byte of the run's distance.
enum class TReduceState { Literal, AfterMarker, LengthByte, DistanceByte };

// Width of an index into a set of N followers: 1 for N of 1 or 2, else the
// bits needed for N - 1. Entry 0 is never used.
constexpr std::array<uint8_t, 256> MakeFollowerIndexBits() {
  std::array<uint8_t, 256> bits{};
  bits[0] = 8;
  for (int n = 1; n < 256; ++n) {
    uint8_t k = 1;
    while ((1 << k) < n) ++k;
    bits[n] = k;
  }
  return bits;
}
constexpr std::array<uint8_t, 256> FollowerIndexBits = MakeFollowerIndexBits();
static_assert(FollowerIndexBits[2] == 1 && FollowerIndexBits[3] == 2 && FollowerIndexBits[4] == 2 &&
                  FollowerIndexBits[5] == 3 && FollowerIndexBits[63] == 6 &&
                  FollowerIndexBits[129] == 8,
              "index widths as the format gives them");

// The sets come first in the data, for byte values 255 down to 0: a 6-bit
// count, then that many 8-bit followers.
void LoadFollowerSets(TFollowerSets& followers, TBitInput& in) {
  for (int x = 255; x >= 0; --x) {
    followers.Count[x] = uint8_t(in.Take(6));
    for (int i = 0; i < followers.Count[x]; ++i) followers.Sets[x][i] = uint16_t(in.Take(8));
  }
}

}  // namespace

int32_t Unreduce(uint16_t method) {
  ResetBitInput();

  // No result code is set aside for a failed allocation; uzWriteError says
  // that no output could be produced (as when Slide itself cannot be had).
  std::unique_ptr<TFollowerSets> owner(new (std::nothrow) TFollowerSets());
  if (!owner) return uzWriteError;
  TFollowerSets& followers = *owner;

  // The factor splits the byte after a marker into length and distance bits.
  const int ReduceFactor = method - 1;
  const uint8_t lengthMask = uint8_t((1 << (8 - ReduceFactor)) - 1);
  const int shift = 8 - ReduceFactor;
  const int distanceMask = (1 << ReduceFactor) - 1;

  TLocalBits in;
  LoadFollowerSets(followers, in);

  TSlideWindow<kReduceWindow> window;
  TReduceState state = TReduceState::Literal;
  uint8_t last = 0;
  uint8_t V = 0;
  uint32_t len = 0;
  int32_t remaining = UncompSize;
  // Neither the abort flag nor any bit pattern stops the loop: every
  // pattern decodes to some bytes, and only the size or the input ends it.
  while (remaining > 0 && !InputExhausted) {
    uint8_t b;
    const uint8_t count = followers.Count[last];
    if (count == 0 || in.Take(1) == 1)
      b = uint8_t(in.Take(8));
    else
      b = uint8_t(followers.Sets[last][in.Take(FollowerIndexBits[count])]);

    switch (state) {
      case TReduceState::Literal:
        if (b == kMarker) {
          state = TReduceState::AfterMarker;
        } else {
          if (!window.Put(b)) return uzWriteError;
          --remaining;
        }
        break;
      case TReduceState::AfterMarker:
        if (b == 0) {
          if (!window.Put(kMarker)) return uzWriteError;
          --remaining;
          state = TReduceState::Literal;
        } else {
          V = b;
          len = V & lengthMask;
          state = len == lengthMask ? TReduceState::LengthByte : TReduceState::DistanceByte;
        }
        break;
      case TReduceState::LengthByte:
        len += b;
        state = TReduceState::DistanceByte;
        break;
      case TReduceState::DistanceByte: {
        const uint32_t n = len + 3;
        const uint32_t distance = ((V >> shift) & distanceMask) * 256u + b + 1;
        remaining -= int32_t(n);
        if (!window.Copy(uint16_t(window.Pos() - distance), n)) return uzWriteError;
        state = TReduceState::Literal;
        break;
      }
    }
    // Marker, length and distance bytes choose the next set too.
    last = b;
  }
  return window.FlushRest() ? uzOk : uzWriteError;
}
