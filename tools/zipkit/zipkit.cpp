// zipkit: the tests' ZIP writer and legacy encoders on the command line, for
// the scripts that make archives (fuzz seeds, end-to-end payloads, the pack
// checks' bad payloads).
//
//   zipkit OUT.zip < RECIPE           the archive
//   zipkit --stream OUT.bin < RECIPE  the bytes stored for the one entry of
//                                     RECIPE (a legacy method's encoded stream)
//
// RECIPE holds one line per entry (and optionally one `archive` line), each a
// list of tab-separated KEY=VALUE fields:
//   name=TEXT | name-hex=HEX     the entry's name bytes
//   text=TEXT | data=FILE        the uncompressed bytes (text: repeated
//   repeat=N                       N times; default once)
//   noise=COUNT:SEED             or deterministic pseudo-random bytes
//   method=N                     0 stored, 1 shrink, 2-5 reduce, 6 implode
//                                (flags bits 1-2 choose its variant) are
//                                encoded here; any other method needs
//   compressed=FILE              the bytes stored for the entry
//   shrink-clears=1              shrink frees leaf codes (256, 2) when full
//   flags=N host=N attributes=N time=N date=N version-needed=N
//   comment=TEXT | comment-hex=HEX
//   descriptor=sig|nosig local-sizes=0 crc=HEX
//   offset=N                     the local-header offset that the directory
//                                record names (with directory-only=1)
//   declared-compressed=N declared-uncompressed=N   what the records claim;
//                                4294967295 and more are written as ZIP64:
//                                the 0xFFFFFFFF marker and a Zip64 extra
//                                field (0x0001) holding the 64-bit sizes
// The `archive` line takes comment=TEXT or comment-hex=HEX, prefix=FILE, and
// directory-only=1: the directory records and the end record alone (the
// directory at offset 0), without local headers or data. Exit status 0 when
// the output is written, 2 (with a sentence) for a wrong recipe.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/implode_encoder.h"
#include "tests/support/little_endian_writer.h"
#include "tests/support/reduce_encoder.h"
#include "tests/support/shrink_encoder.h"
#include "tests/support/zip_writer.h"

namespace {

constexpr uint64_t kZip64Marker = 0xFFFFFFFFu;

struct RecipeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecipeError("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes FromHex(const std::string& hex) {
  if (hex.size() % 2) throw RecipeError("odd hex digits in " + hex);
  Bytes bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

uint64_t Number(const std::string& text, int base = 0) {
  size_t used = 0;
  const unsigned long long value = std::stoull(text, &used, base);
  if (used != text.size()) throw RecipeError("not a number: " + text);
  return value;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) {
    if (field.empty()) continue;
    const size_t equals = field.find('=');
    if (equals == std::string::npos) throw RecipeError("a field without '=': " + field);
    fields[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return fields;
}

// The Zip64 extra field with both sizes, as a header of a ZIP64 entry has it.
Bytes Zip64Extra(uint64_t uncompressed, uint64_t compressed) {
  Bytes extra;
  Put16(extra, 0x0001);
  Put16(extra, 16);
  Put32(extra, uint32_t(uncompressed));
  Put32(extra, uint32_t(uncompressed >> 32));
  Put32(extra, uint32_t(compressed));
  Put32(extra, uint32_t(compressed >> 32));
  return extra;
}

Bytes Encode(const ZipEntryPlan& e, bool shrinkClears) {
  switch (e.method) {
    case 0: return Bytes();  // the writer stores `data`
    case 1: {
      ShrinkOptions options;
      options.partialClears = shrinkClears;
      return e.data.empty() ? Bytes() : ShrinkEncode(e.data, options);
    }
    case 2: case 3: case 4: case 5: return ReduceEncode(e.data, e.method - 1);
    case 6: return ImplodeEncode(e.data, e.flags);
    default:
      throw RecipeError("method " + std::to_string(e.method) + " needs compressed=FILE");
  }
}

struct RecipeEntry {
  ZipEntryPlan plan;
  uint32_t offset = 0;  // directory-only archives: the offset the record names
};

std::string TextOrHex(const std::map<std::string, std::string>& f, const char* key) {
  auto text = f.find(key);
  if (text != f.end()) return text->second;
  auto hex = f.find(std::string(key) + "-hex");
  if (hex == f.end()) return std::string();
  const Bytes raw = FromHex(hex->second);
  return std::string(raw.begin(), raw.end());
}

RecipeEntry EntryOf(std::map<std::string, std::string> f) {
  RecipeEntry recipe;
  ZipEntryPlan& e = recipe.plan;
  auto take = [&](const char* key) -> std::string* {
    auto it = f.find(key);
    return it == f.end() ? nullptr : &it->second;
  };
  e.name = TextOrHex(f, "name");
  if (auto* v = take("text")) {
    const uint64_t times = take("repeat") ? Number(*take("repeat")) : 1;
    for (uint64_t i = 0; i < times; ++i) e.data.insert(e.data.end(), v->begin(), v->end());
  }
  if (auto* v = take("data")) e.data = ReadFile(*v);
  if (auto* v = take("noise")) {
    const size_t colon = v->find(':');
    e.data = NoiseBytes(Number(v->substr(0, colon)),
                        colon == std::string::npos ? 1 : uint32_t(Number(v->substr(colon + 1))));
  }
  if (auto* v = take("method")) e.method = uint16_t(Number(*v));
  if (auto* v = take("flags")) e.flags = uint16_t(Number(*v));
  if (auto* v = take("host")) e.host = uint8_t(Number(*v));
  if (auto* v = take("attributes")) e.externalAttributes = uint32_t(Number(*v));
  if (auto* v = take("time")) e.dosTime = uint16_t(Number(*v));
  if (auto* v = take("date")) e.dosDate = uint16_t(Number(*v));
  if (auto* v = take("version-needed")) e.versionNeeded = uint16_t(Number(*v));
  e.comment = TextOrHex(f, "comment");
  if (auto* v = take("offset")) recipe.offset = uint32_t(Number(*v));
  if (auto* v = take("descriptor")) {
    if (*v != "sig" && *v != "nosig") throw RecipeError("descriptor is sig or nosig, not " + *v);
    e.descriptor = *v == "sig" ? Descriptor::WithSignature : Descriptor::WithoutSignature;
  }
  if (auto* v = take("local-sizes")) e.sizesInLocalHeader = Number(*v) != 0;
  if (auto* v = take("crc")) {
    e.overrideCrc = true;
    e.crc = uint32_t(Number(*v, 16));
  }
  e.compressed = take("compressed") ? ReadFile(*take("compressed"))
                                     : Encode(e, take("shrink-clears") != nullptr);
  const uint64_t stored = e.compressed.empty() && e.method == 0 ? e.data.size() : e.compressed.size();
  const uint64_t compressed = take("declared-compressed") ? Number(*take("declared-compressed")) : stored;
  const uint64_t uncompressed =
      take("declared-uncompressed") ? Number(*take("declared-uncompressed")) : e.data.size();
  if (compressed >= kZip64Marker || uncompressed >= kZip64Marker) {
    e.localExtra = e.centralExtra = Zip64Extra(uncompressed, compressed);
    e.declaredCompressedSize = int64_t(kZip64Marker);
    e.declaredUncompressedSize = int64_t(kZip64Marker);
  } else {
    if (take("declared-compressed")) e.declaredCompressedSize = int64_t(compressed);
    if (take("declared-uncompressed")) e.declaredUncompressedSize = int64_t(uncompressed);
  }
  static const char* const kKnown[] = {
      "name", "name-hex", "text", "repeat", "data", "noise", "method", "flags", "host",
      "attributes", "time", "date", "version-needed", "comment", "comment-hex", "descriptor",
      "local-sizes", "crc", "compressed", "declared-compressed", "declared-uncompressed",
      "shrink-clears", "offset"};
  for (const auto& field : f) {
    bool known = false;
    for (const char* k : kKnown) known = known || field.first == k;
    if (!known) throw RecipeError("unknown field " + field.first);
  }
  return recipe;
}

// The directory records of `entries` at the offsets they name, then the end
// record, as a walk meets them; no local header precedes them.
Bytes DirectoryOnly(const std::vector<RecipeEntry>& entries) {
  Bytes central;
  for (const RecipeEntry& entry : entries) {
    const ZipEntryPlan& e = entry.plan;
    ZipEntrySums sums;
    sums.crc = e.overrideCrc ? e.crc : ReferenceCrc32(e.data);
    sums.compressedSize = uint32_t(e.declaredCompressedSize >= 0 ? e.declaredCompressedSize : 0);
    sums.uncompressedSize =
        uint32_t(e.declaredUncompressedSize >= 0 ? e.declaredUncompressedSize : e.data.size());
    PutCentralRecord(central, e, sums, entry.offset);
  }
  Bytes out = central;
  PutEndRecord(out, uint32_t(entries.size()), uint32_t(central.size()), 0, "");
  return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out.flush()) throw RecipeError("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  const bool stream = argc == 3 && std::string(argv[1]) == "--stream";
  if (argc != 2 && !stream) {
    std::fprintf(stderr,
                 "usage: zipkit OUT.zip < RECIPE\n"
                 "       zipkit --stream OUT.bin < RECIPE\n"
                 "(RECIPE: see the head of tools/zipkit/zipkit.cpp)\n");
    return 2;
  }
  try {
    std::vector<RecipeEntry> entries;
    ZipOptions options;
    bool directoryOnly = false;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      if (line.compare(0, 7, "archive") == 0 && (line.size() == 7 || line[7] == '\t')) {
        auto f = Fields(line.substr(7));
        options.comment = TextOrHex(f, "comment");
        if (f.count("prefix")) options.prefix = ReadFile(f["prefix"]);
        directoryOnly = f.count("directory-only") && f["directory-only"] == "1";
        continue;
      }
      entries.push_back(EntryOf(Fields(line)));
    }
    if (stream) {
      if (entries.size() != 1) throw RecipeError("--stream takes a recipe of one entry");
      const ZipEntryPlan& e = entries[0].plan;
      WriteFile(argv[2], e.compressed.empty() && e.method == 0 ? e.data : e.compressed);
      return 0;
    }
    std::vector<ZipEntryPlan> plans;
    for (const RecipeEntry& entry : entries) plans.push_back(entry.plan);
    WriteFile(argv[1], directoryOnly ? DirectoryOnly(entries) : BuildZip(plans, options));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zipkit: %s\n", error.what());
    return 2;
  }
  return 0;
}
