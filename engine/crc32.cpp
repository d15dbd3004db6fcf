// The ZIP CRC-32: the choice between folding (crc32_fold.cpp) and the table
// (crc32_table.cpp).
#include "engine/crc32.h"

#include "engine/crc32_fold.h"
#include "engine/crc32_table.h"

namespace {

// Below this the table is as fast as the folding's set-up and final reduction.
constexpr uint32_t kFoldingThreshold = 64;

const bool kCpuFolds = CpuCanFoldCrc32();  // asked once, at start-up
const bool kCpuFoldsWide = CpuCanFoldCrc32Wide();
bool foldingAllowed = true;

}  // namespace

void Crc32AllowFolding(bool allowed) { foldingAllowed = allowed; }

bool Crc32Folds() { return kCpuFolds && foldingAllowed; }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, uint32_t count) {
  if (count >= kFoldingThreshold && kCpuFolds && foldingAllowed)
    return kCpuFoldsWide ? Crc32UpdateFoldedWide(crc, data, count)
                         : Crc32UpdateFolded(crc, data, count);
  return Crc32UpdateTable(crc, data, count);
}
