// Byte-level pieces of the canonical encoding: little-endian words, packed
// flag bitmaps and the canonical form of a binary64.
#pragma once

#include <cstdint>
#include <cstring>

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
  const std::uint64_t nonzero = ((((flag_bytes & kLowSeven) + kLowSeven) | flag_bytes) & kHighBits) >> 7;
  // Multiplying gathers bit 0 of byte i into bit 56 + i with no carries.
  return static_cast<std::uint8_t>((nonzero * 0x0102040810204080ULL) >> 56);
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
