// Inflate on streams that other encoders made: zlib's as an oracle (where the
// host has it) at every level, window, strategy and flush, the entries of the
// peer fixtures' archives, and the peers' own deflate vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "engine/unzip.h"
#include "tests/support/fixtures.h"
#include "tests/support/gtest_inflate.h"
#include "tests/support/zip_writer.h"

#if ORVALIS_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// ===== zlib as an oracle =====

#if ORVALIS_HAVE_ZLIB

// Text-like words, noise, runs of one byte and copies of earlier stretches
// from up to 40000 bytes back: matches of every length and distance.
Bytes MixedData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ",   "window ", "of ",     "deflate ",
                                       "holds ", "32768 ",  "bytes, ", "and ",
                                       "each ",  "match ",  "copies\n"};
  Bytes out;
  uint32_t x = seed * 2654435761u + 12345;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  while (out.size() < size) {
    switch (next() % 8) {
      case 0: {
        Bytes noise = NoiseBytes(1 + next() % 300, next());
        out.insert(out.end(), noise.begin(), noise.end());
        break;
      }
      case 1:
        out.insert(out.end(), 1 + next() % 1000, uint8_t(next()));
        break;
      case 2:
        if (out.size() > 3) {
          size_t distance = 1 + next() % (out.size() < 40000 ? out.size() : 40000);
          size_t length = 3 + next() % 600;
          for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        }
        break;
      default: {
        const char* w = kWords[next() % 11];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        break;
      }
    }
  }
  out.resize(size);
  return out;
}

struct ZlibSettings {
  int level = Z_DEFAULT_COMPRESSION;
  int windowBits = 15;
  int strategy = Z_DEFAULT_STRATEGY;
  int memLevel = 8;
  size_t flushEvery = 0;  // a Z_SYNC_FLUSH (empty stored block) this often; 0: none
  int flush = Z_SYNC_FLUSH;
};

// A raw deflate stream of `data` made by zlib.
Bytes ZlibDeflate(const Bytes& data, const ZlibSettings& z) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, z.level, Z_DEFLATED, -z.windowBits, z.memLevel, z.strategy), Z_OK);
  Bytes out;
  uint8_t chunk[16384];
  size_t at = 0;
  int flush;
  do {
    size_t step = z.flushEvery != 0 ? z.flushEvery : data.size();
    size_t take = data.size() - at < step ? data.size() - at : step;
    s.next_in = const_cast<Bytef*>(data.data() + at);
    s.avail_in = uInt(take);
    at += take;
    flush = at == data.size() ? Z_FINISH : z.flush;
    do {
      s.next_out = chunk;
      s.avail_out = sizeof chunk;
      deflate(&s, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    } while (s.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&s);
  return out;
}

TEST_F(InflateTest, ZlibStreamsOfEveryLevelAndWindowDecodeToTheirInput) {
  for (size_t size :
       {size_t(0), size_t(1), size_t(257), size_t(32768), size_t(32769), size_t(100000)}) {
    Bytes data = MixedData(size, uint32_t(size));
    for (int level = 0; level <= 9; ++level) {
      for (int windowBits : {9, 12, 15}) {
        ZlibSettings z;
        z.level = level;
        z.windowBits = windowBits;
        DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, z), data);
        ASSERT_EQ(out.result, uzOk)
            << "size " << size << " level " << level << " window " << windowBits;
        ASSERT_TRUE(out.output == data)
            << "size " << size << " level " << level << " window " << windowBits;
      }
    }
  }
}

TEST_F(InflateTest, ZlibStreamsOfEveryStrategyDecodeToTheirInput) {
  const std::pair<int, const char*> strategies[] = {{Z_FILTERED, "filtered"},
                                                    {Z_HUFFMAN_ONLY, "huffman-only"},
                                                    {Z_RLE, "rle"},
                                                    {Z_FIXED, "fixed"}};
  for (size_t size : {size_t(1000), size_t(70000), size_t(200000)}) {
    Bytes data = MixedData(size, uint32_t(size) + 1);
    for (auto [strategy, name] : strategies) {
      for (int windowBits = 9; windowBits <= 15; ++windowBits) {
        for (int level : {1, 6, 9}) {
          ZlibSettings z;
          z.level = level;
          z.windowBits = windowBits;
          z.strategy = strategy;
          DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, z), data);
          ASSERT_EQ(out.result, uzOk) << name << " size " << size << " window " << windowBits;
          ASSERT_TRUE(out.output == data) << name << " size " << size << " window " << windowBits;
        }
      }
    }
  }
}

// Small memory levels make many small blocks; flushes add empty stored
// blocks and byte alignments in the middle of the stream.
TEST_F(InflateTest, ZlibStreamsWithManyBlocksAndFlushesDecodeToTheirInput) {
  Bytes data = MixedData(150000, 99);
  struct Variant {
    const char* name;
    ZlibSettings z;
  };
  ZlibSettings small;
  small.memLevel = 1;
  ZlibSettings sync;
  sync.flushEvery = 997;
  ZlibSettings full;
  full.flushEvery = 5000;
  full.flush = Z_FULL_FLUSH;
  ZlibSettings storedSync;
  storedSync.level = 0;
  storedSync.flushEvery = 3001;
  for (const Variant& v :
       {Variant{"memLevel 1", small}, Variant{"sync flushes", sync}, Variant{"full flushes", full},
        Variant{"stored with flushes", storedSync}}) {
    DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, v.z), data);
    EXPECT_EQ(out.result, uzOk) << v.name << ": " << ResultName(out.result);
    EXPECT_TRUE(out.output == data) << v.name;
  }
}

// The descriptor is read on from exactly where the engine's bit input stands
// after the final end-of-block code, including the whole bytes it fetched
// beyond it: streams whose last code falls anywhere in an input block and at
// any bit of a byte, ended by the fast loop or by the byte-at-a-time path.
TEST_F(InflateTest, ZlibStreamsLeaveTheInputWhereTheDescriptorStarts) {
  DeflateEntryOptions options;
  options.descriptor = Descriptor::WithSignature;
  for (int level : {1, 6, 9}) {
    for (uint32_t i = 0; i < 24; ++i) {
      size_t size = 3000 + i * 7919 + size_t(level) * 131;
      Bytes data = MixedData(size, i * 31 + uint32_t(level));
      ZlibSettings z;
      z.level = level;
      DeflateOutcome out = ExtractDeflated(folder_, ZlibDeflate(data, z), data, options);
      EXPECT_EQ(out.result, uzOk) << "level " << level << ", " << size << " bytes: "
                                  << ResultName(out.result);
      EXPECT_TRUE(out.output == data) << "level " << level << ", " << size << " bytes";
    }
  }
}

// The same with a 2-bit end-of-block code: its lookup asks for 7 bits more
// than it takes, so the bytes fetched beyond the stream's end depend on
// where in a byte it ends.
TEST_F(InflateTest, ShortEndOfBlockCodesLeaveTheInputWhereTheDescriptorStarts) {
  std::vector<uint16_t> litLengths(267, 9);  // literals: 9 bits, half of the code space
  litLengths[256] = 2;
  litLengths[257] = 3;
  litLengths[258] = 4;
  for (int symbol = 259; symbol <= 266; ++symbol) litLengths[size_t(symbol)] = 7;
  PrefixCode lit(litLengths);
  PrefixCode dist = PrefixCode::FixedDistance();
  DeflateEntryOptions options;
  options.descriptor = Descriptor::WithSignature;
  uint32_t x = 99;
  auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
  for (size_t count = 1; count < 1200; count += 1 + count / 5) {
    std::vector<DeflateToken> tokens;
    size_t produced = 0;
    while (tokens.size() < count) {
      if (produced > 0 && next() % 3 == 0) {
        int length = 3 + int(next() % 8);  // symbols 257-264, no extra bits
        tokens.push_back(Match(length, 1 + int(next() % produced)));
        produced += size_t(length);
      } else {
        tokens.push_back(Literal(uint8_t(next())));
        ++produced;
      }
    }
    DeflateBitWriter w;
    PutDynamicHeader(w, true, lit, dist);
    PutTokens(w, lit, dist, tokens);
    Bytes data = Expand(tokens);
    DeflateOutcome out = ExtractDeflated(folder_, w.Finish(), data, options);
    EXPECT_EQ(out.result, uzOk) << count << " tokens: " << ResultName(out.result);
    EXPECT_TRUE(out.output == data) << count << " tokens";
  }
}

#endif  // ORVALIS_HAVE_ZLIB

// ===== Peer fixtures =====

std::vector<std::vector<std::string>> ManifestRows() {
  Bytes text = FixtureBytes("MANIFEST.tsv");
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  std::getline(lines, line);  // column names
  while (std::getline(lines, line)) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) columns.push_back(field);
    if (columns.size() >= 6) rows.push_back(columns);
  }
  return rows;
}

#define SKIP_WITHOUT_FIXTURES() \
  if (FixturesDir().empty())    \
  GTEST_SKIP() << "the peer fixtures (shared/fixtures/peers) are not on this machine"

// Archives that cannot come out right with this engine, or are broken on
// purpose, by path prefix.
const std::pair<const char*, const char*> kArchivesNotExpectedToExtract[] = {
    {"commons-compress/COMPRESS-228.zip", "ZIP64 sizes: the engine reads 32-bit sizes only"},
    {"dotnet-runtime-assets/ZipTestData/StrangeZipFiles/extradata/", "ZIP64 sizes"},
    {"libzip/zip64.zip", "ZIP64 sizes"},
    {"sharpcompress/Zip.zip64.zip", "ZIP64 sizes"},
    {"libarchive/test_read_format_zip_uncompressed_size_off_by_4gib.zip", "a size above 4 GiB"},
    {"dotnet-runtime-assets/ZipTestData/badzipfiles/", "broken on purpose (the folder says so)"},
    {"dotnet-runtime-assets/ZipTestData/StrangeZipFiles/filenameTimeAndSizesDifferentInLH.zip",
     "the local header's sizes are not the entry's, and the engine reads the local header"},
    {"libzip/incons-",
     "local and central records disagree on purpose (libzip's consistency tests)"},
    {"libzip/broken.zip", "entries with bad CRC-32s and bad deflate data on purpose"},
    {"libzip/gap", "the first entry's CRC-32 is not that of its stored bytes"},
    {"libarchive/test_read_format_zip.zip", "file2's descriptor carries a wrong CRC-32"},
    {"libarchive/test_read_data_into_fd_size_exceeds_declared_",
     "more data than the declared size"},
    {"libarchive/test_read_format_zip_size_exceeds_declared_", "more data than the declared size"},
    {"go-archive-zip/go-no-datadesc-sig.zip",
     "descriptors without signature: their first 4 bytes (the CRC-32) are skipped, uzCrcError"},
    {"sharpcompress/Zip.deflate.dd-.zip", "descriptors without signature, likewise"},
    {"sharpcompress/Infozip.nocomp.multi.zip", "a split archive: offsets into other parts"},
    {"sharpcompress/WinZip26.nocomp.multi.zip", "a split archive"},
};

bool ExpectedToExtract(const std::string& path) {
  for (const auto& [prefix, reason] : kArchivesNotExpectedToExtract)
    if (path.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return false;
  return true;
}

// Every stored and deflated entry of the other archives extracts with the
// CRC-32 and size of its directory record. Stored entries with flag bit 3
// are left out: with size 0 in the local header, nothing is copied and the
// descriptor is read from the start of the data (uzCrcError by design).
TEST_F(InflateTest, PeerArchiveEntriesExtractWithTheirCrc) {
  SKIP_WITHOUT_FIXTURES();
  int extracted = 0;
  std::vector<std::string> failures;
  for (const auto& row : ManifestRows()) {
    const std::string& path = row[0];
    if (row[5] != "archive" || !ExpectedToExtract(path)) continue;
    std::string archive = FixtureEnginePath(path);
    TZipSearchRec record{};
    for (int32_t r = FindFirstInZip(archive.c_str(), record); r == kZipEntryFound;
         r = FindNextInZip(record)) {
      std::string name = record.Name;
      bool folderEntry = !name.empty() && name.back() == '\\';
      bool storedStreamed = record.Method == 0 && (record.Flags & 8);
      if ((record.Method != 0 && record.Method != 8) || (record.Flags & 1) || folderEntry ||
          storedStreamed)
        continue;
      DeflateOutcome out = ExtractEntryAt(folder_, archive, record.HeaderOffset);
      ++extracted;
      if (out.result != uzOk || ReferenceCrc32(out.output) != record.Crc32 ||
          out.output.size() != uint32_t(record.UncompressedSize))
        failures.push_back(path + " at " + std::to_string(record.HeaderOffset) + ": " +
                           ResultName(out.result));
    }
    CloseZipSearch(record);
  }
  EXPECT_GT(extracted, 1000);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ===== Deflate vectors of the peers =====

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A raw stream and what it decodes to; a stream that never ends (its last
// block is not final) is run straight from a file, and its output checked
// as a prefix.
struct RawVector {
  std::string stream;       // fixture path
  std::string expected;     // fixture path of the output; "" for none
  size_t from = 0, to = 0;  // a slice of the file (gzip members); 0, 0: all
  int32_t result = uzOk;
  bool endless = false;
};

std::vector<RawVector> RawVectors() {
  std::vector<RawVector> vectors;
  for (const auto& row : ManifestRows()) {
    const std::string& path = row[0];
    if (row[5] != "raw-deflate") continue;
    RawVector v;
    v.stream = path;
    const std::string dotnet = "dotnet-runtime-assets/DeflateTestData/";
    const std::string go = "go-compress-flate/";
    if (path.compare(0, dotnet.size(), dotnet) == 0) {
      v.expected = "dotnet-runtime-assets/UncompressedTestFiles/" + path.substr(dotnet.size());
      // A stream of no bytes: an entry with no data at all is an empty
      // file, whatever its method (Inflate alone would find it truncated).
      if (path == dotnet + "GoogleTestData/empty") v.result = uzOk;
    } else if (path.compare(0, go.size(), go) == 0) {
      // Written without a final block: the input of the test, then no more.
      v.expected = path.substr(0, path.find('.')) + ".in";
      v.endless = true;
    } else if (path == "wuffs/distance-code-31.deflate") {
      v.result = uzArchiveError;
    } else if (path.compare(0, 17, "wuffs/romeo.txt.") == 0) {
      v.expected = "wuffs/romeo.txt";
    } else if (path == "zlib/zeros.raw") {
      v.expected = "";  // 1,234,567 zeros, checked below
    } else {
      v.expected = path + ".decompressed";
    }
    vectors.push_back(v);
  }
  // Raw deflate inside gzip members.
  vectors.push_back({"wuffs/256.bytes.gz", "wuffs/256.bytes", 20, 281});
  vectors.push_back({"wuffs/midsummer.txt.gz", "wuffs/midsummer.txt", 24, 5166});
  vectors.push_back({"wuffs/pi.txt.gz", "wuffs/pi.txt", 17, 48335});
  vectors.push_back({"wuffs/romeo.txt.gz", "wuffs/romeo.txt", 20, 550});
  return vectors;
}

TEST_F(InflateTest, PeerRawStreamsDecodeToTheirExpectedOutput) {
  SKIP_WITHOUT_FIXTURES();
  int checked = 0;
  for (const RawVector& v : RawVectors()) {
    Bytes stream = FixtureBytes(v.stream);
    if (v.to != 0) stream = Slice(stream, v.from, v.to - v.from);
    if (!v.expected.empty() && !FixtureExists(v.expected)) {
      // No output to compare with: a well-formed stream at least decodes.
      if (!v.endless) {
        EXPECT_EQ(InflateFromFile(folder_, stream).result, uzOk) << v.stream;
      }
      continue;
    }
    Bytes expected = v.expected.empty() ? Bytes(1234567, 0) : FixtureBytes(v.expected);
    ++checked;
    if (v.endless) {
      DeflateOutcome out = InflateFromFile(folder_, stream);
      EXPECT_NE(out.result, uzOk) << v.stream;
      EXPECT_GE(out.output.size(), expected.size()) << v.stream;
      EXPECT_TRUE(Bytes(out.output.begin(),
                        out.output.begin() + std::min(out.output.size(), expected.size())) ==
                  expected)
          << v.stream;
      continue;
    }
    DeflateOutcome out = ExtractDeflated(folder_, stream, v.result == uzOk ? expected : Bytes{});
    if (v.result == -1) {
      EXPECT_NE(out.result, uzOk) << v.stream;
    } else {
      EXPECT_EQ(out.result, v.result) << v.stream << ": " << ResultName(out.result);
    }
    if (v.result == uzOk) {
      EXPECT_TRUE(out.output == expected) << v.stream;
    }
    if (out.result != uzOk) {
      EXPECT_FALSE(out.outputLeft) << v.stream;
    }
  }
  EXPECT_GT(checked, 60);
}

std::vector<std::vector<std::string>> VectorTable(const std::string& path) {
  Bytes text = FixtureBytes(path);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {  // column names
      header = false;
      continue;
    }
    std::vector<std::string> columns;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) columns.push_back(field);
    rows.push_back(columns);
  }
  return rows;
}

Bytes FromSpacedHex(const std::string& text) {
  std::istringstream in(text);
  Bytes out;
  std::string byte;
  while (in >> byte) out.push_back(uint8_t(std::stoi(byte, nullptr, 16)));
  return out;
}

// Go's TestStreams: the expected output in hex, or "fail". The engine takes
// every HDIST the field can carry (1-32); a distance symbol of 30 or 31 fails
// only when a match uses it. So the two streams that Go rejects for HDIST
// alone decode here (to nothing).
TEST_F(InflateTest, GoStreamVectorsDecodeOrFailAsListed) {
  SKIP_WITHOUT_FIXTURES();
  const std::set<std::string> acceptedHdist = {
      "complete HCLenTree, complete HLitTree, too large HDistTree",
      "complete HCLenTree, complete HLitTree, empty HDistTree of excessive length 31"};
  int rows = 0;
  for (const auto& row : VectorTable("go-compress-flate/TestStreams-vectors.tsv")) {
    ASSERT_GE(row.size(), 2u);
    std::string want = row.size() > 2 ? row[2] : "";
    bool fails = want == "fail" && acceptedHdist.count(row[0]) == 0;
    Bytes expected = want == "fail" ? Bytes{} : FromHex(want);
    DeflateOutcome out = ExtractDeflated(folder_, FromHex(row[1]), expected);
    ++rows;
    if (fails) {
      EXPECT_NE(out.result, uzOk) << row[0];
      EXPECT_FALSE(out.outputLeft) << row[0];
    } else {
      EXPECT_EQ(out.result, uzOk) << row[0] << ": " << ResultName(out.result);
      EXPECT_TRUE(out.output == expected) << row[0];
    }
  }
  EXPECT_EQ(rows, 28);
}

// Go's TestTruncatedStreams: every proper prefix but the last of a stored
// stream fails.
TEST_F(InflateTest, GoTruncatedStreamsFail) {
  Bytes data = FromHex("000c00f3ff");
  Bytes text = TextBytes("hello, world");
  data.insert(data.end(), text.begin(), text.end());
  Bytes tail = FromHex("010000ffff");
  data.insert(data.end(), tail.begin(), tail.end());
  DeflateOutcome whole = ExtractDeflated(folder_, data, text);
  EXPECT_EQ(whole.result, uzOk);
  for (size_t n = 0; n + 1 < data.size(); ++n) {
    DeflateOutcome out = ExtractDeflated(folder_, Slice(data, 0, n), text);
    EXPECT_NE(out.result, uzOk) << n << " bytes";
    EXPECT_FALSE(out.outputLeft) << n << " bytes";
  }
}

// zlib's infcover: try() streams must fail or decode; inf() streams with a
// 32 KB window that zlib finishes must decode. The length cross-check is
// python's zlib, as the table records it.
TEST_F(InflateTest, ZlibCoverageVectorsDecodeOrFailAsListed) {
  SKIP_WITHOUT_FIXTURES();
  int rows = 0;
  for (const auto& row : VectorTable("zlib/infcover-raw-deflate-vectors.tsv")) {
    ASSERT_GE(row.size(), 8u);
    const std::string& func = row[0];
    const std::string& claim = row[6];
    if (row[4] != "-15") continue;                           // a 256-byte window
    if (func == "inf" && claim != "Z_STREAM_END") continue;  // only says zlib was not done
    bool fails = claim.find("Z_DATA_ERROR") != std::string::npos;
    Bytes stream = FromSpacedHex(row[2]);
    ++rows;
    if (fails) {
      DeflateOutcome out = ExtractDeflated(folder_, stream, {});
      EXPECT_NE(out.result, uzOk) << row[1] << " " << row[3];
      EXPECT_FALSE(out.outputLeft) << row[1];
      continue;
    }
    DeflateOutcome out = InflateFromFile(folder_, stream);
    EXPECT_EQ(out.result, uzOk) << row[1] << " " << row[3] << ": " << ResultName(out.result);
    size_t at = row[7].find("len=");
    if (at != std::string::npos) {
      EXPECT_EQ(out.output.size(), std::stoul(row[7].substr(at + 4))) << row[1] << " " << row[3];
    }
  }
  EXPECT_EQ(rows, 21);
}

}  // namespace
