// CRC-32: the check value of the ZIP CRC and agreement with a bitwise reference,
// for the carry-less multiply folding and for the table it falls back to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/crc32.h"
#include "engine/crc32_fold.h"
#include "engine/crc32_table.h"
#include "engine/engine_seams.h"
#include "engine/engine_state.h"
#include "tests/support/zip_writer.h"

namespace {

constexpr size_t kLongest = 1100;  // every round count and tail of both methods, several times
constexpr size_t kAlignments = 32;  // the widest load

// The bitwise reference over every prefix of `data`: entry n is the
// register (not complemented) after its first n bytes.
std::vector<uint32_t> PrefixRegisters(const Bytes& data) {
  std::vector<uint32_t> registers{0xFFFFFFFFu};
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    registers.push_back(crc);
  }
  return registers;
}

// The same bytes at a chosen distance past a 32-byte boundary.
class AlignedCopy {
 public:
  AlignedCopy(const Bytes& data, size_t misalignment) : storage_(data.size() + 2 * kAlignments) {
    size_t skip = (kAlignments - reinterpret_cast<uintptr_t>(storage_.data()) % kAlignments) %
                  kAlignments;
    begin_ = storage_.data() + skip + misalignment;
    std::copy(data.begin(), data.end(), begin_);
  }
  const uint8_t* data() const { return begin_; }

 private:
  std::vector<uint8_t> storage_;
  uint8_t* begin_;
};

// Puts the processor check back when a test that forced the table ends.
class FoldingSetting {
 public:
  explicit FoldingSetting(bool allowed) { TestSeams<TEngineSeams>().crc32MayFold = allowed; }
  ~FoldingSetting() { TestSeams<TEngineSeams>().crc32MayFold = true; }
  FoldingSetting(const FoldingSetting&) = delete;
  FoldingSetting& operator=(const FoldingSetting&) = delete;
};

// Runs with the processor check as it is, and with it forced off (the table).
class Crc32Method : public ::testing::TestWithParam<bool> {
 protected:
  FoldingSetting setting_{GetParam()};
};

TEST_P(Crc32Method, CheckValueAndEveryLengthAtEveryAlignment) {
  EXPECT_EQ(Crc32Folds(), GetParam() && CpuCanFoldCrc32());
  const uint8_t check[] = "123456789";
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  Bytes data = NoiseBytes(kLongest, 23);
  std::vector<uint32_t> expected = PrefixRegisters(data);
  for (size_t misalignment = 0; misalignment < kAlignments; ++misalignment) {
    AlignedCopy copy(data, misalignment);
    for (size_t n = 0; n <= kLongest; ++n)
      ASSERT_EQ(Crc32Update(0xFFFFFFFFu, copy.data(), uint32_t(n)), expected[n])
          << "length " << n << ", " << misalignment << " bytes past a 32-byte boundary";
  }
}

// A run cut anywhere carries the register from one part to the next, and
// UpdateCrc in the engine gives the same as one call.
TEST_P(Crc32Method, RunsSplitAnywhereCarryTheRegister) {
  Bytes data = NoiseBytes(70000, 29);
  uint32_t whole = ReferenceCrc32(data);
  for (uint32_t cut : {0u, 1u, 15u, 63u, 64u, 65u, 127u, 4097u, 32768u, 32769u, 69999u, 70000u}) {
    uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), cut);
    crc = Crc32Update(crc, data.data() + cut, uint32_t(data.size()) - cut);
    EXPECT_EQ(~crc, whole) << cut;
    CrcValue = 0xFFFFFFFFu;
    UpdateCrc(data.data(), int32_t(cut));
    UpdateCrc(data.data() + cut, int32_t(data.size() - cut));
    EXPECT_EQ(~CrcValue, whole) << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Crc32, Crc32Method, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AsTheProcessorAllows" : "TableForced";
                         });

struct FoldingVariant {
  const char* name;
  bool (*available)();
  uint32_t (*update)(uint32_t crc, const uint8_t* data, uint32_t count);
};

// Each folding on its own against the table, from registers other than the
// initial one, on every length and alignment and on long runs.
TEST(Crc32, EachFoldingAgreesWithTheTableFromAnyRegister) {
  const FoldingVariant variants[] = {
      {"128-bit folding", CpuCanFoldCrc32, Crc32UpdateFolded},
      {"256-bit folding", CpuCanFoldCrc32Wide, Crc32UpdateFoldedWide},
  };
  Bytes data = NoiseBytes(kLongest, 31);
  Bytes zeros(100001, 0), ones(100001, 0xFF), noise = NoiseBytes(1 << 20, 37);
  int ran = 0;
  for (const FoldingVariant& variant : variants) {
    SCOPED_TRACE(variant.name);
    if (!variant.available()) {
      std::printf("skipped: this processor cannot run the %s\n", variant.name);
      continue;
    }
    ++ran;
    for (uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u, 0x80000001u}) {
      for (size_t misalignment = 0; misalignment < kAlignments; ++misalignment) {
        AlignedCopy copy(data, misalignment);
        for (size_t n = 0; n <= kLongest; ++n)
          ASSERT_EQ(variant.update(start, copy.data(), uint32_t(n)),
                    Crc32UpdateTable(start, copy.data(), uint32_t(n)))
              << "register " << start << ", length " << n << ", misalignment " << misalignment;
      }
    }
    for (const Bytes* run : {&zeros, &ones, &noise})
      for (uint32_t length : {100000u, 99999u, 65537u})
        EXPECT_EQ(variant.update(0xFFFFFFFFu, run->data() + 1, length),
                  Crc32UpdateTable(0xFFFFFFFFu, run->data() + 1, length));
    EXPECT_EQ(~variant.update(0xFFFFFFFFu, noise.data(), uint32_t(noise.size())),
              ReferenceCrc32(noise));
  }
  if (ran == 0) GTEST_SKIP() << "this processor has no carry-less multiply";
}

TEST(Crc32, CheckValueAndEveryLengthAgainstBitwiseReference) {
  const uint8_t check[] = "123456789";
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  Bytes data = NoiseBytes(300, 7);
  for (size_t n = 0; n <= data.size(); ++n) {  // every round count and tail
    Bytes part(data.begin(), data.begin() + n);
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, part.data(), uint32_t(n)), ReferenceCrc32(part)) << n;
  }
}

TEST(Crc32, LongRunsSplitAnywhereAgreeWithBitwiseReference) {
  // Long runs go through the four lanes; cuts at odd places make the lanes
  // start from any running register and end on any tail.
  Bytes data = NoiseBytes(40000, 11);
  uint32_t expected = ReferenceCrc32(data);
  for (uint32_t cut : {0u, 1u, 4095u, 4096u, 4097u, 8193u, 12345u, 32768u, 39999u}) {
    uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), cut);
    crc = Crc32Update(crc, data.data() + cut, uint32_t(data.size()) - cut);
    EXPECT_EQ(~crc, expected) << cut;
  }
}

TEST(Crc32, UpdateCrcIgnoresZeroAndNegativeCounts) {
  CrcValue = 0x12345678u;
  const uint8_t byte = 1;
  UpdateCrc(&byte, 0);
  UpdateCrc(&byte, -5);
  EXPECT_EQ(CrcValue, 0x12345678u);
}

}  // namespace
