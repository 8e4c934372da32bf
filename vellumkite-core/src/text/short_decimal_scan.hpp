// Short decimals read from bit masks of a 16-byte window: [-] digits
// [. digits] with at most eight digits and full stop after the sign, no
// leading zero unless alone, and no exponent. It is the shape that printf's
// %g at a few digits writes, and so most numbers in machine-written text.
// The scan has no loop and no branch on the data, so that numbers of mixed
// lengths and signs cost no mispredictions; it agrees with scan_float64 on
// every text it accepts and declines every other, leaving it to that scan.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/byte_search.hpp"
#include "text/digit_run.hpp"

namespace vellumkite::text {

/// Whether this build has the scan (every x86-64 does); without it callers
/// take the general scans for every number.
#if defined(__SSE2__)
inline constexpr bool kShortDecimalScanAvailable = true;
#else
inline constexpr bool kShortDecimalScanAvailable = false;
#endif

/// The longest short decimal after its sign, in digits and full stop: all
/// of them fit one 64-bit word, and their value stays below 10^8.
inline constexpr unsigned kMaxShortDecimalBytes = 8;

#if defined(__SSE2__)
/// The 16 bytes at `p`, in any alignment.
inline __m128i load_window(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

/// Bit i set where byte i of `bytes` equals `c`.
inline unsigned byte_mask(__m128i bytes, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

/// Bit i set where byte i of `bytes` is an ASCII digit.
inline unsigned digit_mask(__m128i bytes) {
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
}
#endif

/// The byte classes of a window that the scan reads, bit i for byte i.
struct WindowClasses {
  unsigned digits = 0;
  unsigned zeros = 0;
  unsigned minus_signs = 0;
  unsigned full_stops = 0;
};

#if defined(__SSE2__)
inline WindowClasses classify_window(__m128i bytes) {
  return {digit_mask(bytes), byte_mask(bytes, '0'), byte_mask(bytes, '-'), byte_mask(bytes, '.')};
}
#endif

/// A short decimal's value is (-1)^negative * magnitude / 10^fraction_digits,
/// which one IEEE division rounds correctly (exact_fraction): both are exact
/// doubles.
struct ShortDecimal {
  bool well_formed = false;
  bool negative = false;
  std::uint64_t magnitude = 0;
  unsigned fraction_digits = 0;
};

namespace short_decimal {
// The low n bits set, for n from 0 to 16: masks of a window's first bytes.
inline constexpr unsigned kLowBits[17] = {0,   1,    3,    7,    15,   31,    63,    127,  255,
                                          511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
// The low n bytes of a word set, for n from 0 to 8.
inline constexpr std::uint64_t kLowBytes[9] = {0,
                                               0xFF,
                                               0xFFFF,
                                               0xFFFFFF,
                                               0xFFFFFFFF,
                                               0xFFFFFFFFFF,
                                               0xFFFFFFFFFFFF,
                                               0xFFFFFFFFFFFFFF,
                                               ~std::uint64_t{0}};
}  // namespace short_decimal

/// Reads window bytes [start, end) as one short decimal, for start <= end <=
/// 16; the bytes outside the range do not matter. `window` has at least
/// max(16, start + 9) readable bytes, and `classes` are its own. Not well
/// formed unless the whole range is the short shape.
inline ShortDecimal scan_short_decimal(const char* window, const WindowClasses& classes,
                                       unsigned start, unsigned end) {
  ShortDecimal decimal;
  // Masks come from tables, not shifts by counts: without BMI2 each such
  // shift costs moves as well, and this runs once per number.
  const unsigned in_range = short_decimal::kLowBits[end];
  const unsigned negative = ((classes.minus_signs & in_range) >> start) & 1;
  const unsigned value_start = start + negative;
  const unsigned value_bytes = end - value_start;
  // The bytes of the value that are no digits: none, or one full stop that
  // has digits on both sides. Every count below comes from masks and
  // minimums, never a choice the compiler could make a branch of: whether a
  // number has a fraction is as good as random in data.
  const unsigned others = (~classes.digits & in_range) >> value_start;
  const unsigned stop = static_cast<unsigned>(__builtin_ctz(others | 0x10000u));
  const unsigned dotted = others != 0;
  const unsigned int_digits = stop < value_bytes ? stop : value_bytes;
  const bool well_formed = (value_bytes - 1 < kMaxShortDecimalBytes) & (int_digits != 0) &
                           ((others & (others - 1)) == 0) &
                           ((others & ~(classes.full_stops >> value_start)) == 0) &
                           (others <= short_decimal::kLowBits[(value_bytes - 1) & 15]) &
                           !((int_digits > 1) & ((classes.zeros >> value_start) & 1));
  if (!well_formed) return decimal;
  // The digits lie in the word at the value's start; the full stop is taken
  // out by moving the bytes past it down by one. Without a full stop those
  // bytes lie past the digits, and the moved ones are as unread as they were.
  const std::uint64_t word = load_word(window + value_start);
  const std::uint64_t integer_bytes = short_decimal::kLowBytes[int_digits];
  decimal.well_formed = true;
  decimal.negative = negative;
  decimal.magnitude =
      digits_value((word & integer_bytes) | ((word >> 8) & ~integer_bytes), value_bytes - dotted);
  decimal.fraction_digits = value_bytes - int_digits - dotted;
  return decimal;
}

}  // namespace vellumkite::text
