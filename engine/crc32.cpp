// The ZIP CRC-32: the choice between folding (crc32_fold.cpp) and the table
// (crc32_table.cpp).
#include "engine/crc32.h"

#include "engine/crc32_fold.h"
#include "engine/crc32_table.h"
#include "engine/engine_seams.h"

namespace {

// Below this the table is as fast as the folding's set-up and final reduction.
constexpr uint32_t kFoldingThreshold = 64;

const bool kCpuFolds = CpuCanFoldCrc32();  // asked once, at start-up
const bool kCpuFoldsWide = CpuCanFoldCrc32Wide();

}  // namespace

bool Crc32Folds() { return kCpuFolds && TestSeams<TEngineSeams>().crc32MayFold; }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, uint32_t count) {
  if (count >= kFoldingThreshold && Crc32Folds())
    return kCpuFoldsWide ? Crc32UpdateFoldedWide(crc, data, count)
                         : Crc32UpdateFolded(crc, data, count);
  return Crc32UpdateTable(crc, data, count);
}
