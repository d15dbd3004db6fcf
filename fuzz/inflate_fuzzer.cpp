// Fuzz target: Inflate fed directly, through a one-entry archive of method 8.
// Where zlib is at hand it is the oracle: a raw deflate stream that zlib
// inflates must extract with uzOk to the very same bytes.
#include <cstdio>

#include "engine/unzip.h"
#include "fuzz/fuzz_support.h"

#ifdef ORVALIS_FUZZ_ZLIB_ORACLE
#include <zlib.h>

namespace {

// Inflates `size` bytes as one raw deflate stream; false when zlib refuses
// it, needs more input, or would give more than `limit` bytes. `used` is the
// length of the stream, without the bytes that follow its last block.
bool OracleInflate(const uint8_t* data, size_t size, size_t limit, Fuzz::Bytes& out,
                   size_t& used) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.resize(limit);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(limit);
  int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  used = z.total_in;
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fuzz::DecoderVariant kVariants[4] = {{8, 0}, {8, 2}, {8, 4}, {8, 6}};
  Fuzz::DecoderInput input;
  if (!Fuzz::ParseDecoderInput(kVariants, data, size, input)) return 0;
#ifdef ORVALIS_FUZZ_ZLIB_ORACLE
  Fuzz::Bytes expected;
  size_t used = 0;
  bool oracle = OracleInflate(input.data, input.size, 96 << 10, expected, used);
  if (oracle) {
    // A data descriptor must follow the stream itself; without one, the
    // bytes after the stream stay in the entry and must be ignored.
    if (input.fields.descriptor) input.size = used;
    input.fields.compressedSize = int32_t(input.size);
    uLong crc = crc32(0, nullptr, 0);
    input.fields.crc = uint32_t(crc32(crc, expected.data(), uInt(expected.size())));
    input.fields.uncompressedSize = int32_t(expected.size());
  }
#endif
  int32_t result = Fuzz::ExtractDecoderInput(input);
#ifdef ORVALIS_FUZZ_ZLIB_ORACLE
  // Inflate never answers uzUnsupported: that is a build without it.
  if (oracle && input.abortAtReport < 0 && result != uzUnsupported) {
    if (result != uzOk)
      std::fprintf(stderr, "zlib inflates %zu bytes, the engine ends with %s\n", expected.size(),
                   ResultName(result));
    FUZZ_CHECK(result == uzOk);
    FUZZ_CHECK(Fuzz::ScratchDrive::Get().Read("out\\e") == expected);
  }
#else
  (void)result;
#endif
  return 0;
}
