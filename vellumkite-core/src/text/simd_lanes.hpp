// The SIMD plumbing the structural indexes share: which kernels a build can
// have, the comparison lanes of 16 and 32 bytes gathered into a 64-byte
// block's bits, and the one CPU check that lets the AVX2 kernels run. The
// package is built for baseline x86-64, so AVX2 code is compiled for that
// target alone (VK_TARGET_AVX2) and chosen only where the CPU reports it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VK_HAVE_SSE2_KERNELS 1
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VK_HAVE_AVX2_KERNELS 1
// With BMI1, which every AVX2 CPU has, for trailing-zero counts.
#define VK_TARGET_AVX2 __attribute__((target("avx2,bmi")))
#endif

namespace vellumkite::text {

#if defined(VK_HAVE_SSE2_KERNELS)
/// The byte lanes of 16-byte comparison `lanes`, as bits 16 * lane and up
/// of a block's mask.
inline std::uint64_t lane_bits(__m128i lanes, int lane) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << (16 * lane);
}
#endif

#if defined(VK_HAVE_AVX2_KERNELS)
/// The byte lanes of a block's two 32-byte halves, as its 64 bits.
VK_TARGET_AVX2 inline std::uint64_t movemask_pair(__m256i low, __m256i high) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

/// Whether this CPU runs the AVX2 kernels; asked once.
inline bool cpu_runs_avx2() {
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
  }();
  return runs;
}
#endif

}  // namespace vellumkite::text
