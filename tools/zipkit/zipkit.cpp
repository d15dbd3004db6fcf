// zipkit: the tests' ZIP writer and legacy encoders on the command line, for
// the scripts that make archives (fuzz seeds, end-to-end payloads, the pack
// checks' bad payloads).
//
//   zipkit OUT.zip < SPEC
//
// SPEC holds one line per entry (and optionally one `archive` line), each a
// list of tab-separated KEY=VALUE fields:
//   name=TEXT | name-hex=HEX     the entry's name bytes
//   text=TEXT | data=FILE        the uncompressed bytes (text: repeated
//   repeat=N                       N times; default once)
//   noise=COUNT:SEED             or deterministic pseudo-random bytes
//   method=N                     0 stored, 1 shrink, 2-5 reduce, 6 implode
//                                (flags bits 1-2 choose its variant) are
//                                encoded here; any other method needs
//   compressed=FILE              the bytes stored for the entry
//   flags=N host=N attributes=N time=N date=N version-needed=N comment=TEXT
//   descriptor=sig|nosig local-sizes=0 crc=HEX
//   declared-compressed=N declared-uncompressed=N   what the records claim;
//                                4294967295 and more are written as ZIP64:
//                                the 0xFFFFFFFF marker and a Zip64 extra
//                                field (0x0001) holding the 64-bit sizes
// The `archive` line takes comment=TEXT and prefix=FILE. Exit status 0 when
// the archive is written, 2 (with a sentence) for a wrong spec.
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

struct SpecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SpecError("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes FromHex(const std::string& hex) {
  if (hex.size() % 2) throw SpecError("odd hex digits in " + hex);
  Bytes bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

uint64_t Number(const std::string& text, int base = 0) {
  size_t used = 0;
  const unsigned long long value = std::stoull(text, &used, base);
  if (used != text.size()) throw SpecError("not a number: " + text);
  return value;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) {
    if (field.empty()) continue;
    const size_t equals = field.find('=');
    if (equals == std::string::npos) throw SpecError("a field without '=': " + field);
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

Bytes Encode(const ZipEntryPlan& e) {
  switch (e.method) {
    case 0: return Bytes();  // the writer stores `data`
    case 1: return ShrinkEncode(e.data);
    case 2: case 3: case 4: case 5: return ReduceEncode(e.data, e.method - 1);
    case 6: return ImplodeEncode(e.data, e.flags);
    default:
      throw SpecError("method " + std::to_string(e.method) + " needs compressed=FILE");
  }
}

ZipEntryPlan EntryOf(std::map<std::string, std::string> f) {
  ZipEntryPlan e;
  auto take = [&](const char* key) -> std::string* {
    auto it = f.find(key);
    return it == f.end() ? nullptr : &it->second;
  };
  if (auto* v = take("name")) e.name = *v;
  if (auto* v = take("name-hex")) {
    const Bytes raw = FromHex(*v);
    e.name.assign(raw.begin(), raw.end());
  }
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
  if (auto* v = take("comment")) e.comment = *v;
  if (auto* v = take("descriptor")) {
    if (*v != "sig" && *v != "nosig") throw SpecError("descriptor is sig or nosig, not " + *v);
    e.descriptor = *v == "sig" ? Descriptor::WithSignature : Descriptor::WithoutSignature;
  }
  if (auto* v = take("local-sizes")) e.sizesInLocalHeader = Number(*v) != 0;
  if (auto* v = take("crc")) {
    e.overrideCrc = true;
    e.crc = uint32_t(Number(*v, 16));
  }
  e.compressed = take("compressed") ? ReadFile(*take("compressed")) : Encode(e);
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
      "attributes", "time", "date", "version-needed", "comment", "descriptor", "local-sizes",
      "crc", "compressed", "declared-compressed", "declared-uncompressed"};
  for (const auto& field : f) {
    bool known = false;
    for (const char* k : kKnown) known = known || field.first == k;
    if (!known) throw SpecError("unknown field " + field.first);
  }
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zipkit OUT.zip < SPEC (see the head of tools/zipkit/zipkit.cpp)\n");
    return 2;
  }
  try {
    std::vector<ZipEntryPlan> entries;
    ZipOptions options;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      if (line.compare(0, 7, "archive") == 0 && (line.size() == 7 || line[7] == '\t')) {
        auto f = Fields(line.substr(7));
        if (f.count("comment")) options.comment = f["comment"];
        if (f.count("prefix")) options.prefix = ReadFile(f["prefix"]);
        continue;
      }
      entries.push_back(EntryOf(Fields(line)));
    }
    const Bytes zip = BuildZip(entries, options);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
    if (!out.flush()) throw SpecError(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zipkit: %s\n", error.what());
    return 2;
  }
  return 0;
}
