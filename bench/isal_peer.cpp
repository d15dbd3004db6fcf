// ISA-L's inflate through its public API (isal_inflate_init,
// isal_inflate_stateless, isal_inflate), linked into the benchmark only.
#include "bench/isal_peer.h"

#ifdef ORVALIS_BENCH_ISAL

#include <isa-l.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <vector>

bool IsalAvailable() { return true; }

std::string IsalInflateWhole(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                             size_t& produced) {
  // The state holds the decode tables (tens of KB): on the heap.
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  state->next_in = const_cast<uint8_t*>(in);
  state->avail_in = uint32_t(inSize);
  state->next_out = out;
  state->avail_out = uint32_t(outSize);
  int status = isal_inflate_stateless(state.get());
  produced = state->total_out;
  return status == ISAL_DECOMP_OK ? "" : "FAILED: isal_inflate_stateless " + std::to_string(status);
}

std::string IsalInflateInBlocks(const uint8_t* in, size_t inSize, uint32_t& crc, size_t& produced) {
  constexpr size_t kBlock = 2048;
  constexpr uint32_t kWindow = 32768;
  std::vector<uint8_t> window(kWindow);
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  size_t fed = 0;
  crc = 0;
  produced = 0;
  while (state->block_state != ISAL_BLOCK_FINISH) {
    if (state->avail_in == 0) {
      if (fed == inSize) return "FAILED: isal_inflate wants more input than the stream";
      size_t n = std::min(kBlock, inSize - fed);
      state->next_in = const_cast<uint8_t*>(in + fed);
      state->avail_in = uint32_t(n);
      fed += n;
    }
    state->next_out = window.data();
    state->avail_out = kWindow;
    int status = isal_inflate(state.get());
    if (status < 0) return "FAILED: isal_inflate " + std::to_string(status);
    size_t n = kWindow - state->avail_out;
    crc = libdeflate_crc32(crc, window.data(), n);
    produced += n;
  }
  return "";
}

#else

bool IsalAvailable() { return false; }

std::string IsalInflateWhole(const uint8_t*, size_t, uint8_t*, size_t, size_t& produced) {
  produced = 0;
  return "not installed (libisal-dev)";
}

std::string IsalInflateInBlocks(const uint8_t*, size_t, uint32_t& crc, size_t& produced) {
  crc = 0;
  produced = 0;
  return "not installed (libisal-dev)";
}

#endif
