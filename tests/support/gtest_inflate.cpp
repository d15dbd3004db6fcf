// What the Inflate tests share: the fixed codes, the general literal/length
// code, and the run of one hand-made stream.
#include "tests/support/gtest_inflate.h"

#include "engine/unzip.h"
#include "tests/support/zip_writer.h"

const PrefixCode& FixedLit() {
  static const PrefixCode code = PrefixCode::FixedLiteralLength();
  return code;
}
const PrefixCode& FixedDist() {
  static const PrefixCode code = PrefixCode::FixedDistance();
  return code;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

std::vector<uint16_t> GeneralLiteralLengths() {
  std::vector<uint16_t> lengths(286, 0);
  for (int s = 0; s < 240; ++s) lengths[s] = 8;
  lengths[240] = lengths[241] = 9;
  for (int s = 256; s < 286; ++s) lengths[s] = 9;
  return lengths;
}

Bytes FixedLiterals(const Bytes& data) {
  DeflateBitWriter w;
  w.Header(true, 1);
  PutTokens(w, FixedLit(), FixedDist(), Literals(data));
  return w.Finish();
}

void ExpectStreamCase(const TempFolder& folder, const StreamCase& c) {
  DeflateOutcome out = ExtractDeflated(folder, c.stream, c.output);
  EXPECT_EQ(out.result, c.result) << ResultName(out.result);
  if (c.result == uzOk) {
    EXPECT_TRUE(out.output == c.output)
        << "output of " << out.output.size() << " bytes, expected " << c.output.size();
  } else {
    EXPECT_FALSE(out.outputLeft);
  }
}

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::string StreamCaseName(const ::testing::TestParamInfo<StreamCase>& info) {
  return info.param.name;
}
