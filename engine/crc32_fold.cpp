// The ZIP CRC-32 by folding 128-bit blocks with carry-less multiplication.
//
// The register after a run of bytes is the remainder, modulo the generator
// P (degree 32), of the message polynomial times x^32, the first bit of the
// stream being the highest power. Reading 16 bytes as one 128-bit value,
// bit m (bit m % 8 of byte m / 8) is the coefficient of x^(127 - m): the
// bit-reflected order in which the register itself is kept.
//
// Folding. A block X that stands D bits before the end of the part still to
// come counts as X * x^D. Split as X = H * x^64 + L (H: its first 8 bytes),
//   X * x^D = H * x^(D + 64) + L * x^D == H * (x^(D+64) mod P) + L * (x^D mod P),
// a sum of two products of under 96 bits that takes X's place in the block D
// bits further on: one carry-less multiply per half, then exclusive or.
// Four blocks advance side by side, 512 bits at a time; at the end they fold
// into one, and the last 128 bits are reduced modulo P (two further folds to
// 64 bits, then a division by P done by multiplying with floor(x^64 / P)).
// The register the run starts from is exclusive-or'ed into the first four
// bytes, where it stands for itself times x^(8 * count). Where the processor
// multiplies two pairs at once (VPCLMULQDQ on 256-bit registers), eight
// blocks advance side by side, 1024 bits at a time, two to a register.
//
// Operand placement. The multiply is on integers: bit i of one operand and
// bit j of the other give bit i + j. With a 128-bit value read in the
// reflected order, the first operand's bit i is x^(63 - i); a multiplier
// whose bit j is x^(32 - j) then gives a product whose bit m is x^(95 - m),
// which, read as a 128-bit block, is the product times x^32. So a remainder
// of degree under 32 is stored one bit up (Operand), and a fold over D bits
// multiplies H by x^(D + 32) mod P and L by x^(D - 32) mod P.
#include "engine/crc32_fold.h"

#include "engine/crc32_table.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// Only these functions use the instructions; the rest of the program runs on
// any x86. Windows keeps a 32-bit thread's stack aligned to 4 bytes only, so
// the entry point realigns it for its 16-byte vector spills.
#if defined(__i386__)
#define ORVALIS_FOLD_ENTRY __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))
#define ORVALIS_WIDE_ENTRY \
  __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq"), force_align_arg_pointer))
#else
#define ORVALIS_FOLD_ENTRY __attribute__((target("pclmul,sse4.1")))
#define ORVALIS_WIDE_ENTRY __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))
#endif
#define ORVALIS_FOLD_INLINE static inline __attribute__((target("pclmul,sse4.1"), always_inline))
#define ORVALIS_WIDE_INLINE \
  static inline __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq"), always_inline))

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;  // P without x^32, reflected

// x^k mod P, reflected: bit 31 - d is the coefficient of x^d.
constexpr uint32_t PowerModP(uint32_t k) {
  uint32_t r = 0x80000000u;  // x^0
  for (; k > 0; --k) r = (r & 1) ? (r >> 1) ^ kReflectedPolynomial : r >> 1;
  return r;
}

// x^k mod P as a multiplier operand: bit j is x^(32 - j).
constexpr uint64_t Operand(uint32_t k) { return uint64_t(PowerModP(k)) << 1; }

// floor(x^64 / P), degree 32, placed as a multiplier: bit j is x^(32 - j).
constexpr uint64_t BarrettQuotient() {
  // Long division in the plain order (bit d is x^d); x^64 itself needs 65
  // bits, so its first step is taken here: x^64 - x^32 * P.
  constexpr uint64_t kPlain = 0x104C11DB7ull;  // P, plain order
  uint64_t quotient = 1ull << 32;
  uint64_t remainder = (kPlain ^ (1ull << 32)) << 32;
  for (int d = 63; d >= 32; --d) {
    if ((remainder >> d) & 1) {
      quotient |= 1ull << (d - 32);
      remainder ^= kPlain << (d - 32);
    }
  }
  uint64_t placed = 0;
  for (int d = 0; d <= 32; ++d)
    if ((quotient >> d) & 1) placed |= 1ull << (32 - d);
  return placed;
}

// The generator itself, placed as a multiplier: bit j is x^(32 - j).
constexpr uint64_t kPolynomialMultiplier = (uint64_t(kReflectedPolynomial) << 1) | 1;

// The constants, as the generator above makes them (checked at compile time).
constexpr uint64_t kFold1024Early = Operand(1024 + 32);
constexpr uint64_t kFold1024Late = Operand(1024 - 32);
constexpr uint64_t kFold512Early = Operand(512 + 32);  // H of a block, 512 bits on
constexpr uint64_t kFold512Late = Operand(512 - 32);   // L of a block, 512 bits on
constexpr uint64_t kFold256Early = Operand(256 + 32);
constexpr uint64_t kFold256Late = Operand(256 - 32);
constexpr uint64_t kFold128Early = Operand(128 + 32);
constexpr uint64_t kFold128Late = Operand(128 - 32);
constexpr uint64_t kReduce96 = Operand(96);  // 128 to 96 bits
constexpr uint64_t kReduce64 = Operand(64);  // 96 to 64 bits
constexpr uint64_t kBarrett = BarrettQuotient();
static_assert(PowerModP(0) == 0x80000000u && PowerModP(32) == kReflectedPolynomial,
              "x^32 mod P is P without its top term");
static_assert(kFold1024Early == 0x1E88EF372ull && kFold1024Late == 0x14A7FE880ull, "1024-bit fold");
static_assert(kFold512Early == 0x154442BD4ull && kFold512Late == 0x1C6E41596ull, "512-bit fold");
static_assert(kFold256Early == 0x0F1DA05AAull && kFold256Late == 0x15A546366ull, "256-bit fold");
static_assert(kFold128Early == 0x1751997D0ull && kFold128Late == 0x0CCAA009Eull, "128-bit fold");
static_assert(kReduce96 == 0x0CCAA009Eull && kReduce64 == 0x163CD6124ull, "reduction");
static_assert(kBarrett == 0x1F7011641ull, "floor(x^64 / P)");

// X * x^D mod P in the place of the block D bits on, then that block added.
ORVALIS_FOLD_INLINE __m128i Fold(__m128i x, __m128i multipliers, __m128i next) {
  __m128i early = _mm_clmulepi64_si128(x, multipliers, 0x00);
  __m128i late = _mm_clmulepi64_si128(x, multipliers, 0x11);
  return _mm_xor_si128(_mm_xor_si128(early, late), next);
}

// Fold on two blocks at once, each by the same distance.
ORVALIS_WIDE_INLINE __m256i FoldPair(__m256i x, __m256i multipliers, __m256i next) {
  __m256i early = _mm256_clmulepi64_epi128(x, multipliers, 0x00);
  __m256i late = _mm256_clmulepi64_epi128(x, multipliers, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(early, late), next);
}

// The register for a message whose remaining bits are the block x:
// (x * x^32) mod P, reflected.
ORVALIS_FOLD_INLINE uint32_t Reduce(__m128i x) {
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  // 128 to 96 bits: the first 64 bits times x^96, the last 64 moved up by x^32.
  __m128i s = _mm_xor_si128(_mm_clmulepi64_si128(x, _mm_set_epi64x(0, kReduce96), 0x00),
                            _mm_srli_si128(x, 8));
  // 96 to 64 bits: the first 32 bits times x^64, the rest as it is.
  __m128i u = _mm_xor_si128(
      _mm_clmulepi64_si128(_mm_and_si128(s, low32), _mm_set_epi64x(0, kReduce64), 0x00),
      _mm_srli_si128(s, 4));
  // u mod P = u - floor(u / P) * P, the quotient being the top 32 bits of
  // (the first 32 bits of u) * floor(x^64 / P).
  __m128i quotient = _mm_and_si128(
      _mm_clmulepi64_si128(_mm_and_si128(u, low32), _mm_set_epi64x(0, kBarrett), 0x00), low32);
  __m128i r = _mm_xor_si128(u, _mm_clmulepi64_si128(quotient, _mm_set_epi64x(0, kPolynomialMultiplier), 0x00));
  return uint32_t(_mm_extract_epi32(r, 1));
}

// The last of a run: the `blocks` whole blocks at p folded into x one by one,
// x reduced to a register, and the `tail` bytes after them by the table.
ORVALIS_FOLD_INLINE uint32_t FinishRun(__m128i x, const __m128i* p, uint32_t blocks,
                                       uint32_t tail) {
  const __m128i fold128 = _mm_set_epi64x(kFold128Late, kFold128Early);
  for (; blocks > 0; --blocks, ++p) x = Fold(x, fold128, _mm_load_si128(p));
  return Crc32UpdateTable(Reduce(x), reinterpret_cast<const uint8_t*>(p), tail);
}

constexpr unsigned kCpuid7Avx2 = 1u << 5;         // leaf 7, EBX
constexpr unsigned kCpuid7Vpclmulqdq = 1u << 10;  // leaf 7, ECX
constexpr unsigned kCpuid1Osxsave = 1u << 27;     // leaf 1, ECX: the system saves extended state
constexpr unsigned kCpuid1Avx = 1u << 28;

}  // namespace

bool CpuCanFoldCrc32() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;  // no CPUID: an old x86
  return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

bool CpuCanFoldCrc32Wide() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!CpuCanFoldCrc32() || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & kCpuid1Osxsave) == 0 || (ecx & kCpuid1Avx) == 0) return false;
  // The system must save and restore the 256-bit registers (XCR0 bits 1 and
  // 2); an older one, such as Windows XP, does not.
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6) != 6) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & kCpuid7Avx2) != 0 && (ecx & kCpuid7Vpclmulqdq) != 0;
}

ORVALIS_FOLD_ENTRY uint32_t Crc32UpdateFolded(uint32_t crc, const uint8_t* data, uint32_t count) {
  // The bytes before a 16-byte boundary go through the table, so that every
  // block below is an aligned load; runs too short for four blocks as well.
  uint32_t lead = uint32_t(-reinterpret_cast<uintptr_t>(data) & 15);
  if (count < lead + 64) return Crc32UpdateTable(crc, data, count);
  crc = Crc32UpdateTable(crc, data, lead);
  data += lead;
  count -= lead;

  const __m128i* p = reinterpret_cast<const __m128i*>(data);
  uint32_t blocks = count / 16;
  __m128i x0 = _mm_xor_si128(_mm_load_si128(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = _mm_load_si128(p + 1);
  __m128i x2 = _mm_load_si128(p + 2);
  __m128i x3 = _mm_load_si128(p + 3);
  p += 4;
  blocks -= 4;
  const __m128i fold512 = _mm_set_epi64x(kFold512Late, kFold512Early);
  for (; blocks >= 4; blocks -= 4, p += 4) {
    x0 = Fold(x0, fold512, _mm_load_si128(p));
    x1 = Fold(x1, fold512, _mm_load_si128(p + 1));
    x2 = Fold(x2, fold512, _mm_load_si128(p + 2));
    x3 = Fold(x3, fold512, _mm_load_si128(p + 3));
  }
  const __m128i fold128 = _mm_set_epi64x(kFold128Late, kFold128Early);
  __m128i x = Fold(x0, fold128, x1);
  x = Fold(x, fold128, x2);
  x = Fold(x, fold128, x3);
  return FinishRun(x, p, blocks, count & 15);
}

ORVALIS_WIDE_ENTRY uint32_t Crc32UpdateFoldedWide(uint32_t crc, const uint8_t* data,
                                                  uint32_t count) {
  // As above with 32-byte loads, four registers of two blocks each.
  uint32_t lead = uint32_t(-reinterpret_cast<uintptr_t>(data) & 31);
  if (count < lead + 256) return Crc32UpdateFolded(crc, data, count);
  crc = Crc32UpdateTable(crc, data, lead);
  data += lead;
  count -= lead;

  const __m256i* p = reinterpret_cast<const __m256i*>(data);
  uint32_t blocks = count / 16;
  __m256i y0 = _mm256_xor_si256(_mm256_load_si256(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(crc)));
  __m256i y1 = _mm256_load_si256(p + 1);
  __m256i y2 = _mm256_load_si256(p + 2);
  __m256i y3 = _mm256_load_si256(p + 3);
  p += 4;
  blocks -= 8;
  const __m256i fold1024 =
      _mm256_set_epi64x(kFold1024Late, kFold1024Early, kFold1024Late, kFold1024Early);
  for (; blocks >= 8; blocks -= 8, p += 4) {
    y0 = FoldPair(y0, fold1024, _mm256_load_si256(p));
    y1 = FoldPair(y1, fold1024, _mm256_load_si256(p + 1));
    y2 = FoldPair(y2, fold1024, _mm256_load_si256(p + 2));
    y3 = FoldPair(y3, fold1024, _mm256_load_si256(p + 3));
  }
  const __m256i fold256 =
      _mm256_set_epi64x(kFold256Late, kFold256Early, kFold256Late, kFold256Early);
  __m256i y = FoldPair(y0, fold256, y1);
  y = FoldPair(y, fold256, y2);
  y = FoldPair(y, fold256, y3);
  const __m128i fold128 = _mm_set_epi64x(kFold128Late, kFold128Early);
  __m128i x = Fold(_mm256_castsi256_si128(y), fold128, _mm256_extracti128_si256(y, 1));
  return FinishRun(x, reinterpret_cast<const __m128i*>(p), blocks, count & 15);
}

#else  // not x86: the table serves alone

bool CpuCanFoldCrc32() { return false; }
bool CpuCanFoldCrc32Wide() { return false; }

uint32_t Crc32UpdateFoldedWide(uint32_t crc, const uint8_t* data, uint32_t count) {
  return Crc32UpdateTable(crc, data, count);
}

uint32_t Crc32UpdateFolded(uint32_t crc, const uint8_t* data, uint32_t count) {
  return Crc32UpdateTable(crc, data, count);
}

#endif
