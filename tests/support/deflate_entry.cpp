// Runs Inflate on deflate streams, through UnzipEntry or straight from a file.
#include "tests/support/deflate_entry.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_setup.h"

namespace {

const char kArchiveName[] = "deflated.zip";
const char kOutputName[] = "out.bin";

}  // namespace

DeflateOutcome ExtractEntryAt(const TempFolder& folder, const std::string& archivePath,
                              int32_t headerOffset, const DeflateEntryOptions& options) {
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = options.failWriteAfter;
  DeflateOutcome outcome;
  std::string out = folder.Engine(kOutputName);
  outcome.result =
      UnzipEntry(archivePath.c_str(), out.c_str(), 0, headerOffset, options.notifyWindow, 0);
  Platform::ResetFaults();
  outcome.outputLeft = folder.Exists(kOutputName);
  if (outcome.outputLeft) {
    outcome.output = folder.Read(kOutputName);
    Platform::RemoveFile(out.c_str());
  }
  return outcome;
}

DeflateOutcome ExtractDeflated(const TempFolder& folder, const Bytes& stream, const Bytes& expected,
                               const DeflateEntryOptions& options) {
  ZipEntryPlan entry;
  entry.name = "entry.bin";
  entry.method = 8;
  entry.data = expected;
  entry.compressed = stream;
  entry.descriptor = options.descriptor;
  entry.sizesInLocalHeader = options.sizesInLocalHeader;
  Bytes zip = BuildZip({entry});
  if (options.declaredSize >= 0) {
    for (int i = 0; i < 4; ++i) zip[18 + i] = uint8_t(uint32_t(options.declaredSize) >> (8 * i));
  }
  folder.Write(kArchiveName, zip);
  return ExtractEntryAt(folder, folder.Engine(kArchiveName), 0, options);
}

DeflateOutcome InflateFromFile(const TempFolder& folder, const Bytes& stream) {
  // Zero bytes follow, as more of an archive follows an entry's data: a
  // decoder's last lookup may peek past the stream's end.
  Bytes padded = stream;
  padded.resize(stream.size() + 64, 0);
  folder.Write("stream.bin", padded);
  std::vector<uint8_t> window(kSlideSize, 0);
  DeflateOutcome outcome;
  outcome.result = uzReadError;
  if (InFile.OpenRead(folder.Engine("stream.bin").c_str()) != 0) return outcome;
  outcome.result = uzWriteError;
  if (OutFile.CreateWrite(folder.Engine(kOutputName).c_str()) != 0) return outcome;

  PrepareDecoderState(window.data(), int32_t(stream.size()), 0, 0);
  outcome.result = Inflate();
  EndDecoderState();
  outcome.output = folder.Read(kOutputName);
  if (outcome.result != uzOk)
    outcome.output.insert(outcome.output.end(), window.begin(), window.begin() + SlidePos);
  outcome.outputLeft = true;
  Platform::RemoveFile(folder.Engine(kOutputName).c_str());
  return outcome;
}
