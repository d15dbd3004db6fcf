// Fuzz target: the extract-all driver on the input as an archive, with the
// entries' own names: nothing may be written outside the target folder.
#include "archive/ZipExtract.h"
#include "engine/unzip.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace {
// Writes of up to 32 KB each entry may make before the disk is "full".
constexpr int kWritesPerEntry = 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::ScratchDrive& drive = Fuzz::ScratchDrive::Get();
  drive.ResetOutput();
  drive.WriteFile("in.zip", data, size);
  // Every entry gets the same output bound; the report re-arms it.
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = kWritesPerEntry;
  int reported = 0;
  TExtractSummary summary =
      ExtractAllFromZip(drive.Engine("in.zip"), drive.Engine("out\\"), [&](const std::string&, int32_t result) {
        FUZZ_CHECK(result >= uzOk && result <= uzEncrypted);
        ++reported;
        Platform::ResetFaults();
        Platform::Faults().failWriteAfter = kWritesPerEntry;
      });
  Platform::ResetFaults();
  FUZZ_CHECK(summary.Entries == reported);
  // A failure of the archive as a whole is the first failure reported.
  FUZZ_CHECK(summary.ArchiveResult == uzOk || summary.FirstFailure == summary.ArchiveResult);
  FUZZ_CHECK(drive.NothingOutsideOutput());
  return 0;
}
