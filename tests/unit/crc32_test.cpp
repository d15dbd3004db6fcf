// CRC-32: the check value of the ZIP CRC and agreement with a bitwise reference.
#include <gtest/gtest.h>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "tests/support/zip_writer.h"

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
