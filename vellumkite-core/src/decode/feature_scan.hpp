// The shape that nearly every LIBSVM feature token has, read in one pass
// over a window of bytes: an index of at most 8 digits, a colon, and a
// nonzero short decimal (text/short_decimal_scan.hpp), ended by a blank.
// Every token of that shape is valid by the general token rules (index range
// and order aside) and has the value given here; any other token is declined
// and left to those rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_search.hpp"
#include "text/digit_run.hpp"
#include "text/short_decimal_scan.hpp"

namespace vellumkite::feature_scan {

// Bytes readable from the token's start that the scan needs: sixteen are
// classified, and the value's eight digits may start ten bytes in.
inline constexpr std::size_t kWindowSize = 18;

/// Whether this build has the scan; without it every token is declined, and
/// the general rules read them all.
inline constexpr bool kAvailable = text::kShortDecimalScanAvailable;

// The longest index the shape holds: its digits fill at most one word.
inline constexpr unsigned kMaxPlainIndexDigits = 8;

struct PlainFeature {
  // The token's length; 0 when the token does not have the plain shape.
  unsigned size = 0;
  std::uint64_t index = 0;
  // The value is mantissa / 10^scale, which one IEEE division rounds
  // correctly: both are exact doubles, neither above 10^8.
  std::int64_t mantissa = 0;
  unsigned scale = 0;
};

/// Reads the token that starts `window`, of which kWindowSize bytes are
/// readable; a blank ends it. Every part is found from bit masks of the
/// first sixteen bytes, with no branch on the data until the verdict: the
/// token's end comes straight from the blanks, so the next token can start
/// before this one's value is known.
inline PlainFeature scan_plain_feature(const char* window) {
  PlainFeature feature;
#if defined(__SSE2__)
  const __m128i bytes = text::load_window(window);
  // The bit above the sixteen bytes stops the count at byte 16.
  const unsigned blanks = text::byte_mask(bytes, ' ') | text::byte_mask(bytes, '\t') | 0x10000u;
  const unsigned size = static_cast<unsigned>(__builtin_ctz(blanks));
  const text::WindowClasses classes = text::classify_window(bytes);
  const unsigned index_digits = static_cast<unsigned>(__builtin_ctz(~classes.digits | 0x10000u));
  // Only a lone 0 may open an index, and index 0 is out of range: no plain
  // index starts with 0. The token must end within the bytes classified.
  const bool plain_index = (index_digits - 1 < kMaxPlainIndexDigits) &
                           ((text::byte_mask(bytes, ':') >> index_digits) & 1) &
                           !(classes.zeros & 1) & (size < 16);
  if (!plain_index) return feature;
  const text::ShortDecimal value =
      text::scan_short_decimal(window, classes, index_digits + 1, size);
  // A zero is declined: the rules refuse it, and with its message.
  if (!value.well_formed || value.magnitude == 0) return feature;
  const std::int64_t sign = -static_cast<std::int64_t>(value.negative);  // 0 or all ones
  feature.size = size;
  feature.index = text::digits_value(text::load_word(window), index_digits);
  feature.mantissa = (static_cast<std::int64_t>(value.magnitude) ^ sign) - sign;
  feature.scale = value.fraction_digits;
#else
  (void)window;
#endif
  return feature;
}

}  // namespace vellumkite::feature_scan
