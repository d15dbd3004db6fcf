// The direct decoder runner and the fixture paths of the legacy-method tests.
#include "tests/support/legacy_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/decoders.h"
#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/decoder_setup.h"

namespace {

// Runs a legacy decoder directly on a raw stream, with no archive around it. RunLegacyDecoder puts
// the stream in a file, opens the engine's global InFile and OutFile, prepares the shared decoder
// state and dispatches here by method number, then gathers result, CRC and output. The fixture
// helpers turn a relative name into a host path for reading or an engine path for extracting.
int32_t Decode(uint16_t method) {
  switch (method) {
    case 1: return Unshrink();
    // One decoder serves methods 2 to 5 and is told which one it runs.
    case 2: case 3: case 4: case 5: return Unreduce(method);
    case 6: return Explode();
    default: return uzUnsupported;
  }
}

std::string HostFixturePath(const std::string& relative) {
  std::string dir = FixturesDir();
  if (dir.empty()) return "";
  std::string path = dir + "/" + relative;
#ifdef _WIN32
  for (char& c : path) if (c == '/') c = '\\';
#endif
  return path;
}

}  // namespace

LegacyOutcome RunLegacyDecoder(const TempFolder& folder, uint16_t method, const Bytes& stream,
                               const LegacyRun& run) {
  Bytes file = stream;
  // The trailer puts zero bytes after the stream, so reading past its end can still find data.
  file.resize(stream.size() + run.trailer, 0);
  folder.Write("stream.bin", file);
  std::vector<uint8_t> window(kSlideSize, run.slideFill);
  // The result is set ahead of each open, so an early return already carries the matching error.
  LegacyOutcome outcome{uzReadError, {}, 0};
  if (InFile.OpenRead(folder.Engine("stream.bin").c_str()) != 0) return outcome;
  outcome.result = uzWriteError;
  if (OutFile.CreateWrite(folder.Engine("out.bin").c_str()) != 0) return outcome;

  // A negative compSize means the stream's true length, without the trailer.
  PrepareDecoderState(window.data(), run.compSize >= 0 ? run.compSize : int32_t(stream.size()),
                      run.uncompSize, run.flags, run.abort);
  Platform::ResetFaults();
  // Armed only now, so that writing the stream file does not use up the allowed writes.
  Platform::Faults().failWriteAfter = run.failWriteAfter;

  outcome.result = Decode(method);

  // Disarmed before the state is ended, so the fault stays confined to the decoder.
  Platform::ResetFaults();
  // CRC-32 ends with an inversion, applied here to the running value.
  outcome.crc = ~CrcValue;
  EndDecoderState();
  outcome.output = folder.Read("out.bin");
  return outcome;
}

std::string LegacyFixturePath(const std::string& relative) {
  std::string host = HostFixturePath(relative);
  if (host.empty()) return "";
#ifdef _WIN32
  return host;  // already a Windows path (drive Z under Wine)
#else
  // Natively the fixtures are reached through drive Z rooted at "/", which
  // the test folders (drive C) leave alone.
  Platform::SetDriveRoot('Z', "/");
  // A host path /data/a.zip becomes Z:\data\a.zip.
  std::string path = "Z:" + host;
  for (char& c : path) if (c == '/') c = '\\';
  return path;
#endif
}

Bytes ReadFixture(const std::string& relative) {
  // Names may hold UTF-8 (sharpcompress/Original): the path API takes them whole.
  std::ifstream in(std::filesystem::u8path(HostFixturePath(relative)), std::ios::binary);
  // A file that cannot be opened gives empty bytes, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ExpectEntriesExtract(const TempFolder& folder, const std::vector<ZipEntryPlan>& entries) {
  folder.Write("a.zip", BuildZip(entries));
  std::vector<int32_t> offsets = LocalHeaderOffsets(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryPlan& entry = entries[i];
    EXPECT_EQ(UnzipEntry(folder.Engine("a.zip").c_str(), folder.Engine(entry.name).c_str(), 0,
                         offsets[i], 0, 0),
              uzOk)
        << entry.name;
    EXPECT_TRUE(folder.Read(entry.name) == entry.data) << entry.name;
  }
}
