// Shared pieces of the fuzz targets: scratch drive, one-entry archives and
// checked extraction.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;

namespace Fuzz {

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

namespace {

// The drive's folder inside the scratch folder, and a path below it.
const char kDrive[] = "c";
std::string OnDrive(const std::string& relative) { return std::string(kDrive) + "\\" + relative; }

ScratchPlace FuzzPlace() {
  ScratchPlace place;
  place.prefix = "orvalis-fuzz";
  place.inMemory = true;
  // The campaign script gives every run its own base, which it removes.
  place.baseVariable = "ORVALIS_FUZZ_SCRATCH";
  return place;
}

}  // namespace

ScratchDrive& ScratchDrive::Get() {
  static ScratchDrive drive;
  return drive;
}

// Both branches end engine_ in a backslash, because Engine only concatenates. Off Windows, drive C
// is mapped to the folder, so "C:\in.zip" lands inside it.
ScratchDrive::ScratchDrive() : parent_(FuzzPlace()) {
  parent_.Empty(OnDrive("out"));
#ifdef _WIN32
  engine_ = parent_.Host(kDrive) + "\\";
#else
  Platform::SetDriveRoot('C', parent_.Host(kDrive));
  engine_ = "C:\\";
#endif
}

std::string ScratchDrive::Engine(const std::string& relative) const { return engine_ + relative; }

void ScratchDrive::WriteFile(const std::string& relative, const uint8_t* data, size_t size) const {
  FUZZ_CHECK(parent_.Write(OnDrive(relative), data, size));
}

void ScratchDrive::ResetOutput() const {
  std::error_code ignored;
  // Stepping out first matters because Windows will not remove a folder that is some process's
  // current one.
  fs::current_path(parent_.Host(), ignored);
  parent_.Empty(OnDrive("out"));
}

// Two levels are checked: the scratch folder may hold only "c", and "c" only in.zip and out. A
// path that climbs one or two folders too far shows up in one of them.
bool ScratchDrive::NothingOutsideOutput() const {
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(parent_.Host(), ignored))
    if (item.path().filename() != kDrive) return false;
  for (const auto& item : fs::directory_iterator(parent_.Host(kDrive), ignored)) {
    std::string name = item.path().filename().string();
    if (name != "in.zip" && name != "out") return false;
  }
  return true;
}

int ScratchDrive::CountFiles() const { return parent_.CountFiles(kDrive); }

bool ScratchDrive::Exists(const std::string& relative) const {
  return parent_.Exists(OnDrive(relative));
}

bool ScratchDrive::IsFolder(const std::string& relative) const {
  return parent_.IsFolder(OnDrive(relative));
}

Bytes ScratchDrive::Read(const std::string& relative) const { return parent_.Read(OnDrive(relative)); }

Bytes OneEntryArchive(const EntryFields& f, const uint8_t* data, size_t size) {
  ZipEntryPlan entry;
  entry.name = "e";
  entry.method = f.method;
  entry.flags = f.flags;
  entry.compressed.assign(data, data + size);
  // The declared CRC goes in as given, even when it disagrees with the data.
  entry.overrideCrc = true;
  entry.crc = f.crc;
  entry.declaredCompressedSize = uint32_t(f.compressedSize);
  entry.declaredUncompressedSize = uint32_t(f.uncompressedSize);
  if (f.descriptor) {
    entry.descriptor = Descriptor::WithSignature;
    entry.sizesInLocalHeader = false;
  }
  return BuildZip({entry});
}

// 170 writes of 767 bytes make 130,390 bytes; 4 writes of 32 KB make 131,072.
int WriteCapFor(uint16_t method) { return method == 1 ? 170 : 4; }

int32_t ExtractChecked(const std::string& archive, const std::string& outName,
                       const ExtractPlan& plan) {
  // Faults are process-wide, so whatever an earlier extraction left is cleared before this plan's
  // cap is set.
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = plan.writeCap;
#ifndef _WIN32
  // The message pump runs inside the extraction: a nested call must be
  // refused, and the progress receiver answers the planned report with 65535.
  int reports = 0;
  std::string nestedOut = outName + "-nested";
  Platform::Hooks& hooks = Platform::TestHooks();
  hooks.drainMessages = [&] {
    // The nested call is made only while the engine is busy; at any other time it would be a real
    // extraction.
    if (EngineBusy) FUZZ_CHECK(UnzipEntry(archive.c_str(), nestedOut.c_str(), 0, 0, 0, 0) == uzBusy);
  };
  hooks.sendProgress = [&](uint16_t, int16_t, uint16_t* word) {
    // Reports count from 0, so an abortAtReport of -1 never matches.
    if (reports++ == plan.abortAtReport) *word = 0xFFFF;
  };
  uint16_t window = plan.abortAtReport >= 0 ? 1 : 0;
#else
  uint16_t window = 0;
#endif
  // Cuts the drive's root off: "C:\out\3" becomes "out\3". outName must therefore come from
  // Engine.
  std::string relative = outName.substr(ScratchDrive::Get().Engine("").size());
  // Both values are taken before the extraction, since the checks below compare against them.
  bool existed = ScratchDrive::Get().Exists(relative);
  int filesBefore = ScratchDrive::Get().CountFiles();
  int32_t result = UnzipEntry(archive.c_str(), outName.c_str(), plan.attributes,
                              plan.headerOffset, window, 0, plan.directorySizes);
#ifndef _WIN32
  // The hooks hold references to this call's locals, so they must be gone before it returns.
  hooks = Platform::Hooks();
#endif
  Platform::ResetFaults();

  FUZZ_CHECK(result >= uzOk && result <= uzEncrypted);
  FUZZ_CHECK(!EngineBusy);
  FUZZ_CHECK(Slide == nullptr);
  FUZZ_CHECK(!InFile.IsOpen() && !OutFile.IsOpen());
  if (plan.abortAtReport < 0) FUZZ_CHECK(result != uzAborted);
  bool folder = (plan.attributes & Platform::AttributeDirectory) ||
                (!outName.empty() && outName.back() == '\\');
  if (!folder) {
    // Names on the drive are engine paths; the drive's own form follows "\".
    // A failure leaves an earlier file of the name as it was, and no
    // extraction leaves a scratch file behind.
    bool present = ScratchDrive::Get().Exists(relative) && !ScratchDrive::Get().IsFolder(relative);
    // A new name that fails must be absent; an existing one must be present whatever the result.
    FUZZ_CHECK(present == (result == uzOk || existed));
    // Only a successful new name adds a file: with just in.zip on the drive the count goes from 1
    // to 2, while replacing a file leaves it unchanged.
    FUZZ_CHECK(ScratchDrive::Get().CountFiles() ==
               filesBefore + (result == uzOk && !existed ? 1 : 0));
    FUZZ_CHECK(ScratchDrive::Get().Exists(relative + "-nested") == false);
  }
  return result;
}

bool ParseDecoderInput(const DecoderVariant variants[4], const uint8_t* data, size_t size,
                       DecoderInput& input) {
  if (size < 4) return false;
  // For example, a first byte of 0x26 picks variant 2, sets the descriptor and aborts at report 2,
  // the third one.
  const DecoderVariant& variant = variants[data[0] & 3];
  input.fields.method = variant.method;
  input.fields.flags = variant.flags;
  input.fields.descriptor = (data[0] & 4) != 0;
  // Three bytes, lowest first, give at most 16,777,215, so the size is never negative.
  input.fields.uncompressedSize = int32_t(data[1] | data[2] << 8 | data[3] << 16);
  input.fields.compressedSize = int32_t(size - 4);
  input.fields.crc = 0;
  input.abortAtReport = (data[0] >> 4) == 15 ? -1 : data[0] >> 4;
  // Points into the caller's buffer without copying, so that buffer must outlive input.
  input.data = data + 4;
  input.size = size - 4;
  return true;
}

int32_t ExtractDecoderInput(const DecoderInput& input) {
  ScratchDrive& drive = ScratchDrive::Get();
  Bytes archive = OneEntryArchive(input.fields, input.data, input.size);
  // Emptying "out" first means "out\e" does not exist yet, so ExtractChecked expects the file
  // exactly when the result is uzOk.
  drive.ResetOutput();
  drive.WriteFile("in.zip", archive.data(), archive.size());
  // The default headerOffset of 0 fits, as the only entry starts the archive. directorySizes stays
  // null, so the engine gets no sizes from the directory record.
  ExtractPlan plan;
  plan.abortAtReport = input.abortAtReport;
  plan.writeCap = WriteCapFor(input.fields.method);
  return ExtractChecked(drive.Engine("in.zip"), drive.Engine("out\\e"), plan);
}

}  // namespace Fuzz
