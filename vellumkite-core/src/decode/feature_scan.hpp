// The shape that nearly every LIBSVM feature token has, read in one pass
// over a window of bytes: an index of at most 8 digits, a colon, and a
// nonzero value with an optional minus, digits and an optional decimal
// point, eight bytes at most after the minus, ended by a blank. Every token of that shape is valid
// by the general token rules (index range and order aside) and has the value given here; any other
// token is declined and left to those rules.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/digit_run.hpp"

namespace vellumkite::feature_scan {

// Bytes readable from the token's start that the scan needs: sixteen are
// classified, and the value's eight digits may start ten bytes in.
inline constexpr std::size_t kWindowSize = 18;

/// Whether this build has the scan (every x86-64 does); without it every
/// token is declined, and the general rules read them all.
#if defined(__SSE2__)
inline constexpr bool kAvailable = true;
#else
inline constexpr bool kAvailable = false;
#endif

struct PlainFeature {
  // The token's length; 0 when the token does not have the plain shape.
  unsigned size = 0;
  std::uint64_t index = 0;
  // The value is mantissa / 10^scale, which one IEEE division rounds
  // correctly: both are exact doubles, neither above 10^8.
  std::int64_t mantissa = 0;
  unsigned scale = 0;
};

using text::digits_value;
using text::load_word;

#if defined(__SSE2__)
// Bit i set where byte i of `bytes` equals `c`.
inline unsigned byte_mask(__m128i bytes, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
#endif

/// Reads the token that starts `window`, of which kWindowSize bytes are
/// readable; a blank ends it. Every part is found from bit masks of the
/// first sixteen bytes, with no branch on the data until the verdict: the
/// token's end comes straight from the blanks, so the next token can start
/// before this one's value is known.
inline PlainFeature scan_plain_feature(const char* window) {
  PlainFeature feature;
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
  // The bits above the sixteen bytes stop every count below at byte 16.
  const unsigned blanks = byte_mask(bytes, ' ') | byte_mask(bytes, '\t') | 0x10000u;
  const __m128i digit_values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned non_digits = ~static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_min_epu8(digit_values, _mm_set1_epi8(9)), digit_values)));
  const unsigned zeros = byte_mask(bytes, '0');
  const unsigned size = static_cast<unsigned>(__builtin_ctz(blanks));
  const unsigned index_digits = static_cast<unsigned>(__builtin_ctz(non_digits));
  const unsigned negative = (byte_mask(bytes, '-') >> (index_digits + 1)) & 1;
  const unsigned value_start = index_digits + 1 + negative;
  const unsigned int_digits = static_cast<unsigned>(__builtin_ctz(non_digits >> value_start));
  const unsigned dot = (byte_mask(bytes, '.') >> (value_start + int_digits)) & 1;
  const unsigned fraction_start = value_start + int_digits + dot;
  const unsigned fraction_digits =
      static_cast<unsigned>(__builtin_ctz(non_digits >> fraction_start));
  const unsigned digit_count = int_digits + fraction_digits;
  const unsigned value_bytes = digit_count + dot;
  // Only a lone 0 may open the index or the integer part, and a dot needs
  // a digit after it. The value must end at the blank, within the bytes
  // classified.
  const bool plain = (index_digits - 1 < 8) & ((byte_mask(bytes, ':') >> index_digits) & 1) &
                     !((index_digits > 1) & (zeros & 1)) & (int_digits != 0) &
                     !((int_digits > 1) & ((zeros >> value_start) & 1)) &
                     !(dot & (fraction_digits == 0)) & (fraction_start + fraction_digits == size) &
                     (size < 16) & (value_bytes <= 8);
  if (!plain) return feature;
  // The digits (and dot) lie in the word at the value's start; the dot is
  // taken out by moving the fraction digits down over it. Eight integer
  // digits leave no room for a dot, and the word is taken whole.
  const std::uint64_t word = load_word(window + value_start);
  const std::uint64_t integer_bytes = (std::uint64_t{1} << (8 * (int_digits & 7))) - 1;
  const std::uint64_t magnitude =
      digits_value((word & integer_bytes) | ((word >> (8 * dot)) & ~integer_bytes), digit_count);
  // A zero is declined: the rules refuse it, and with its message.
  if (magnitude == 0) return feature;
  const std::int64_t sign = -static_cast<std::int64_t>(negative);  // 0 or all ones
  feature.size = size;
  feature.index = digits_value(load_word(window), index_digits);
  feature.mantissa = (static_cast<std::int64_t>(magnitude) ^ sign) - sign;
  feature.scale = fraction_digits;
#else
  (void)window;
#endif
  return feature;
}

}  // namespace vellumkite::feature_scan
