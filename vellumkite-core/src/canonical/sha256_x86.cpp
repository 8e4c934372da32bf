// SHA-256 rounds on the x86 SHA extensions, and the cpuid check that says
// whether the CPU has them. Only this function is compiled for SHA and
// SSE4.1, so the rest of the build runs on any x86-64.
#include "canonical/sha256_compress.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace vellumkite::detail {

bool cpu_has_sha_extensions() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool has_ssse3 = (ecx & bit_SSSE3) != 0;
  const bool has_sse41 = (ecx & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool has_sha = (ebx & (1u << 29)) != 0;
  return has_ssse3 && has_sse41 && has_sha;
}

__attribute__((target("sha,sse4.1"))) void sha256_compress_sha_extensions(
    std::uint32_t* state, const std::uint8_t* blocks, std::size_t block_count) {
  // Message words are big-endian; this shuffle swaps the bytes of each lane.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

  // sha256rnds2 wants the state as the lane pairs ABEF and CDGH.
  __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  abcd = _mm_shuffle_epi32(abcd, 0xB1);              // B A D C
  efgh = _mm_shuffle_epi32(efgh, 0x1B);              // H G F E
  __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);     // F E B A
  __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);  // H G D C

  for (std::size_t block = 0; block < block_count; ++block, blocks += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;

    // Four words of the schedule per register; message[q % 4] holds words
    // 4q .. 4q+3 while quad-round q runs.
    __m128i message[4];
    for (int i = 0; i < 4; ++i) {
      message[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
    }

#pragma GCC unroll 16
    for (int quad = 0; quad < 16; ++quad) {
      __m128i& current = message[quad & 3];
      __m128i words = _mm_add_epi32(
          current,
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * quad)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
      if (quad >= 3 && quad <= 14) {
        // Finish the schedule words of the next quad-round.
        __m128i& next = message[(quad + 1) & 3];
        const __m128i previous = message[(quad + 3) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4));
        next = _mm_sha256msg2_epu32(next, current);
      }
      words = _mm_shuffle_epi32(words, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
      if (quad >= 1 && quad <= 12) {
        __m128i& older = message[(quad + 3) & 3];
        older = _mm_sha256msg1_epu32(older, current);
      }
    }

    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace vellumkite::detail

#else

namespace vellumkite::detail {

bool cpu_has_sha_extensions() { return false; }

void sha256_compress_sha_extensions(std::uint32_t* state, const std::uint8_t* blocks,
                                    std::size_t block_count) {
  sha256_compress_portable(state, blocks, block_count);
}

}  // namespace vellumkite::detail

#endif
