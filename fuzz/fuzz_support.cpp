// Shared pieces of the fuzz targets: scratch drive, one-entry archives and
// checked extraction.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "engine/engine_state.h"
#include "engine/unzip.h"
#include "platform/platform.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;

namespace Fuzz {

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

namespace {

fs::path ScratchBase() {
  std::error_code ignored;
  // The campaign script gives every run its own base, which it removes.
  if (const char* base = std::getenv("ORVALIS_FUZZ_SCRATCH")) return base;
#ifndef _WIN32
  if (fs::is_directory("/dev/shm", ignored)) return "/dev/shm";
#endif
  return fs::temp_directory_path();
}

// The process's scratch folder, removed when the process exits.
fs::path& ScratchParent() {
  static fs::path parent;
  return parent;
}
void RemoveScratch() {
  std::error_code ignored;
  fs::current_path(ScratchParent().parent_path(), ignored);
  fs::remove_all(ScratchParent(), ignored);
}

fs::path HostPath(const std::string& drive, std::string relative) {
#ifndef _WIN32
  for (char& c : relative) if (c == '\\') c = '/';
#endif
  return fs::path(drive) / relative;
}

}  // namespace

ScratchDrive& ScratchDrive::Get() {
  static ScratchDrive drive;
  return drive;
}

ScratchDrive::ScratchDrive() {
  fs::path parent = ScratchBase() / ("orvalis-fuzz-" + std::to_string(getpid()));
  fs::path drive = parent / "c";
  std::error_code ignored;
  fs::remove_all(parent, ignored);
  fs::create_directories(drive / "out");
  parent_ = parent.string();
  drive_ = drive.string();
  ScratchParent() = parent;
  std::atexit(RemoveScratch);
#ifdef _WIN32
  engine_ = drive_ + "\\";
#else
  Platform::SetDriveRoot('C', drive_);
  engine_ = "C:\\";
#endif
}

std::string ScratchDrive::Engine(const std::string& relative) const { return engine_ + relative; }


void ScratchDrive::WriteFile(const std::string& relative, const uint8_t* data, size_t size) const {
  std::ofstream out(HostPath(drive_, relative), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  FUZZ_CHECK(out.good());
}

void ScratchDrive::ResetOutput() const {
  std::error_code ignored;
  fs::current_path(parent_, ignored);
  fs::path out = fs::path(drive_) / "out";
  fs::permissions(out, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(out, ignored);
  fs::create_directory(out, ignored);
}

bool ScratchDrive::NothingOutsideOutput() const {
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(parent_, ignored))
    if (item.path().filename() != "c") return false;
  for (const auto& item : fs::directory_iterator(drive_, ignored)) {
    std::string name = item.path().filename().string();
    if (name != "in.zip" && name != "out") return false;
  }
  return true;
}

int ScratchDrive::CountFiles() const {
  std::error_code ignored;
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(drive_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_regular_file(ignored)) ++files;
  return files;
}

bool ScratchDrive::Exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(HostPath(drive_, relative), ignored);
}

bool ScratchDrive::IsFolder(const std::string& relative) const {
  std::error_code ignored;
  return fs::is_directory(HostPath(drive_, relative), ignored);
}

Bytes ScratchDrive::Read(const std::string& relative) const {
  std::ifstream in(HostPath(drive_, relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes OneEntryArchive(const EntryFields& f, const uint8_t* data, size_t size) {
  ZipEntryPlan entry;
  entry.name = "e";
  entry.method = f.method;
  entry.flags = f.flags;
  entry.compressed.assign(data, data + size);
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

int WriteCapFor(uint16_t method) { return method == 1 ? 170 : 4; }

int32_t ExtractChecked(const std::string& archive, const std::string& outName,
                       const ExtractPlan& plan) {
  Platform::ResetFaults();
  Platform::Faults().failWriteAfter = plan.writeCap;
#ifndef _WIN32
  // The message pump runs inside the extraction: a nested call must be
  // refused, and the progress receiver answers the planned report with 65535.
  int reports = 0;
  std::string nestedOut = outName + "-nested";
  Platform::Hooks& hooks = Platform::TestHooks();
  hooks.drainMessages = [&] {
    if (EngineBusy) FUZZ_CHECK(UnzipEntry(archive.c_str(), nestedOut.c_str(), 0, 0, 0, 0) == uzBusy);
  };
  hooks.sendProgress = [&](uint16_t, int16_t, uint16_t* word) {
    if (reports++ == plan.abortAtReport) *word = 0xFFFF;
  };
  uint16_t window = plan.abortAtReport >= 0 ? 1 : 0;
#else
  uint16_t window = 0;
#endif
  std::string relative = outName.substr(ScratchDrive::Get().Engine("").size());
  bool existed = ScratchDrive::Get().Exists(relative);
  int filesBefore = ScratchDrive::Get().CountFiles();
  int32_t result = UnzipEntry(archive.c_str(), outName.c_str(), plan.attributes,
                              plan.headerOffset, window, 0, plan.directorySizes);
#ifndef _WIN32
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
    FUZZ_CHECK(present == (result == uzOk || existed));
    FUZZ_CHECK(ScratchDrive::Get().CountFiles() ==
               filesBefore + (result == uzOk && !existed ? 1 : 0));
    FUZZ_CHECK(ScratchDrive::Get().Exists(relative + "-nested") == false);
  }
  return result;
}

bool ParseDecoderInput(const DecoderVariant variants[4], const uint8_t* data, size_t size,
                       DecoderInput& input) {
  if (size < 4) return false;
  const DecoderVariant& variant = variants[data[0] & 3];
  input.fields.method = variant.method;
  input.fields.flags = variant.flags;
  input.fields.descriptor = (data[0] & 4) != 0;
  input.fields.uncompressedSize = int32_t(data[1] | data[2] << 8 | data[3] << 16);
  input.fields.compressedSize = int32_t(size - 4);
  input.fields.crc = 0;
  input.abortAtReport = (data[0] >> 4) == 15 ? -1 : data[0] >> 4;
  input.data = data + 4;
  input.size = size - 4;
  return true;
}

int32_t ExtractDecoderInput(const DecoderInput& input) {
  ScratchDrive& drive = ScratchDrive::Get();
  Bytes archive = OneEntryArchive(input.fields, input.data, input.size);
  drive.ResetOutput();
  drive.WriteFile("in.zip", archive.data(), archive.size());
  ExtractPlan plan;
  plan.abortAtReport = input.abortAtReport;
  plan.writeCap = WriteCapFor(input.fields.method);
  return ExtractChecked(drive.Engine("in.zip"), drive.Engine("out\\e"), plan);
}

}  // namespace Fuzz
