// Byte-level pieces of the canonical encoding: little-endian words, packed
// flag bitmaps and the canonical form of a binary64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumkite::detail {

inline void store_le64(std::uint8_t* out, std::uint64_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap64(value);
#endif
  std::memcpy(out, &value, 8);
}

inline std::uint64_t load_le64(const std::uint8_t* in) {
  std::uint64_t value;
  std::memcpy(&value, in, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  value = __builtin_bswap64(value);
#endif
  return value;
}

// Eight flag bytes (flag i in byte i) to one bitmap byte (flag i in bit i).
// Any nonzero byte counts as set, so a stray 2 in a flag cannot change the
// encoding of a true value.
inline std::uint8_t pack_eight_flags(std::uint64_t flag_bytes) {
  constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t nonzero =
      ((((flag_bytes & kLowSeven) + kLowSeven) | flag_bytes) & kHighBits) >> 7;
  // Multiplying gathers bit 0 of byte i into bit 56 + i with no carries.
  return static_cast<std::uint8_t>((nonzero * 0x0102040810204080ULL) >> 56);
}

// Packs 8 * byte_count flags into byte_count bitmap bytes; a flag is set when
// both a[i] and b[i] are nonzero (pass the same array twice for one input).
// Every column of every digest goes through here, so x86 takes 16 flags per
// step with SSE2, which every x86-64 has.
inline void pack_flag_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t byte_count,
                            std::uint8_t* out) {
  std::size_t byte = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; byte + 2 <= byte_count; byte += 2) {
    const __m128i a_zero =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * byte)), zero);
    const __m128i b_zero =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * byte)), zero);
    const unsigned set = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(a_zero, b_zero)));
    out[byte] = static_cast<std::uint8_t>(set);
    out[byte + 1] = static_cast<std::uint8_t>(set >> 8);
  }
#endif
  for (; byte < byte_count; ++byte) {
    out[byte] =
        pack_eight_flags(load_le64(a + 8 * byte)) & pack_eight_flags(load_le64(b + 8 * byte));
  }
}

constexpr std::uint64_t kBinary64MagnitudeMask = 0x7fffffffffffffffULL;
constexpr std::uint64_t kBinary64InfinityBits = 0x7ff0000000000000ULL;
constexpr std::uint64_t kCanonicalNanBits = 0x7ff8000000000000ULL;

inline std::uint64_t binary64_bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

// Every NaN becomes one quiet NaN and -0.0 becomes +0.0; infinities are
// refused by the callers before they get here.
inline std::uint64_t canonical_binary64_bits(std::uint64_t bits) {
  const std::uint64_t magnitude = bits & kBinary64MagnitudeMask;
  if (magnitude > kBinary64InfinityBits) return kCanonicalNanBits;
  return magnitude == 0 ? 0 : bits;
}

}  // namespace vellumkite::detail
