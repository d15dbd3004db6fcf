// The damaged-input sweep of the legacy-method tests.
#include "tests/support/damage_sweep.h"

#include <random>

#include "engine/unzip.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Check(const TempFolder& folder, const LegacyDamageEntry& entry, const Bytes& archive,
                  const std::string& label) {
  folder.Write("damaged.zip", archive);
  // An earlier file of the output's name: a failure must leave it as it was.
  const Bytes earlier = TextBytes("the earlier copy");
  folder.Write("out.bin", earlier);
  int32_t result = UnzipEntry(folder.Engine("damaged.zip").c_str(), folder.Engine("out.bin").c_str(),
                              0, 0, 0, 0);
  if (folder.CountEntries() != 2) return label + ": " + ResultName(result) + " left a scratch file";
  switch (result) {
    case uzOk:
      if (folder.Read("out.bin") != entry.data) return label + ": uzOk with other bytes";
      return "";
    case uzCrcError: case uzReadError: case uzArchiveError: case uzWriteError:
      if (folder.Read("out.bin") != earlier)
        return label + ": " + ResultName(result) + " changed the earlier file";
      return "";
    default:
      return label + ": unexpected result " + ResultName(result);
  }
}

}  // namespace

std::string SweepDamagedEntry(const LegacyDamageEntry& entry, int flips, uint32_t seed) {
  TempFolder folder;
  ZipEntryPlan plan;
  plan.name = "entry.bin";
  plan.method = entry.method;
  plan.flags = entry.flags;
  plan.data = entry.data;
  const size_t header = 30 + plan.name.size();

  for (size_t keep = 0; keep < entry.compressed.size(); ++keep) {
    Bytes archive;
    if (keep % 2 == 0) {
      // A consistent entry whose data is just shorter.
      plan.compressed.assign(entry.compressed.begin(), entry.compressed.begin() + long(keep));
      if (plan.compressed.empty() && plan.method == 0) continue;
      archive = BuildZip({plan});
    } else {
      // The archive file ends inside the entry's data.
      plan.compressed = entry.compressed;
      archive = BuildZip({plan});
      archive.resize(header + keep);
    }
    std::string broken = Check(folder, entry, archive, "truncated to " + std::to_string(keep));
    if (!broken.empty()) return broken;
  }

  plan.compressed = entry.compressed;
  const Bytes intact = BuildZip({plan});
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> bit(0, entry.compressed.size() * 8 - 1);
  std::uniform_int_distribution<int> count(1, 3);
  for (int i = 0; i < flips; ++i) {
    Bytes archive = intact;
    std::string label = "flip";
    for (int k = count(random); k > 0; --k) {
      size_t b = bit(random);
      archive[header + b / 8] ^= uint8_t(1 << (b % 8));
      label += " " + std::to_string(b);
    }
    std::string broken = Check(folder, entry, archive, label);
    if (!broken.empty()) return broken;
  }
  return "";
}
