// Whole-token number scans: the int64 and float64 scans of number_scan.hpp,
// giving the same scan, but finding the runs of a token's digits 16 bytes a
// step with SSE2 and valuing up to 19 of them in two steps, with no loop
// whose exits hang on each run's length. A token the wide steps cannot
// settle (fewer than 16 bytes to the end, too near the first byte it may
// read, more than 19 significant digits, malformed, an exponent at its cap)
// takes the scalar scan whole. Elsewhere than on SSE2 the scalar scans run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/number_scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumkite::text {

#if defined(__SSE2__)
namespace wide_scan {

inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i set when p[i] is an ASCII digit, for the 16 bytes at p.
inline std::uint32_t digit_bits(const char* p) {
  const __m128i value = _mm_sub_epi8(load16(p), _mm_set1_epi8('0'));
  const __m128i nine = _mm_set1_epi8(9);
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(value, nine), nine)));
}

// The digit bits of [p, p + min(end - p, 32)); needs end - p >= 16 and
// reads nothing outside [p, end): past 16 bytes, the second load ends at end.
inline std::uint32_t digit_bits32(const char* p, const char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const std::size_t high = left >= 32 ? 16 : left - 16;
  std::uint32_t bits = digit_bits(p) | (digit_bits(p + high) << high);
  if (left < 32) bits &= (std::uint32_t{1} << left) - 1;
  return bits;
}

// The length of the run of set bits from bit `from` up.
inline unsigned run_length(std::uint32_t bits, unsigned from) {
  return static_cast<unsigned>(__builtin_ctzll(~(std::uint64_t{bits} >> from)));
}

// The value of 16 digit values (0 to 9, most significant first): pairs,
// then fours, then eights, by multiply-adds of 16-bit lanes.
inline std::uint64_t value16(__m128i digits) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set1_epi32(0x0001000A);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const std::uint64_t low =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  return high * 100000000 + low;
}

// Digits `first` to first + 15 of the mantissa at q (int_count digits, then
// a full stop and the fraction when `dotted`), read as if the stop were not
// there: digits past the stop come from a load one byte later. Digits
// before the first (first < 0) count as zeros. Reads [q + first, q +
// first + 16 + dotted).
template <bool kMayHaveStop>
inline __m128i mantissa_digits(const char* q, int first, int int_count, bool dotted) {
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i bytes = load16(q + first);
  if (kMayHaveStop) {
    const __m128i after_stop = load16(q + first + dotted);
    const __m128i in_fraction =
        _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(int_count - first - 1)));
    bytes =
        _mm_or_si128(_mm_and_si128(in_fraction, after_stop), _mm_andnot_si128(in_fraction, bytes));
  }
  const __m128i in_mantissa = _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(-first - 1)));
  return _mm_and_si128(in_mantissa, _mm_sub_epi8(bytes, _mm_set1_epi8('0')));
}

// The value of the mantissa's `count` (1 to 19) digits; reads from
// q + count - 16, or q + count - 32 past 16 digits, to the mantissa's end.
template <bool kMayHaveStop>
inline std::uint64_t mantissa_value(const char* q, unsigned count, unsigned int_count,
                                    bool dotted) {
  const int last = static_cast<int>(count);
  const int whole = static_cast<int>(int_count);
  std::uint64_t value = value16(mantissa_digits<kMayHaveStop>(q, last - 16, whole, dotted));
  if (count > 16) {
    value +=
        value16(mantissa_digits<kMayHaveStop>(q, last - 32, whole, dotted)) * 10000000000000000ULL;
  }
  return value;
}

// Whether the mantissa's loads stay at or after readable_begin.
inline bool readable_from(const char* q, unsigned count, const char* readable_begin) {
  const std::ptrdiff_t before = q - readable_begin;
  return before + static_cast<std::ptrdiff_t>(count) >= (count > 16 ? 32 : 16);
}

// The scalar scans, out of line: the tokens left to them are few, and inlined
// they would crowd the typer's loop.
__attribute__((noinline)) inline Int64Scan scan_int64_apart(const char* p, const char* end,
                                                            LeadingPlus leading_plus) {
  return scan_int64(p, end, leading_plus);
}
__attribute__((noinline)) inline Float64Scan scan_float64_apart(const char* p, const char* end,
                                                                LeadingPlus leading_plus) {
  return scan_float64(p, end, leading_plus);
}

}  // namespace wide_scan
#endif

/// As scan_int64, for p in [readable_begin, end): every byte there may be
/// read, the bytes before p included. Forced inline, as the scans it
/// replaces are: the typer runs it once per field.
__attribute__((always_inline)) inline Int64Scan scan_int64_wide(const char* p, const char* end,
                                                                const char* readable_begin,
                                                                LeadingPlus leading_plus) {
#if defined(__SSE2__)
  const char* q = p;
  const bool negative = read_sign(q, end, leading_plus);
  if (end - q >= 16) {
    const unsigned count = wide_scan::run_length(wide_scan::digit_bits32(q, end), 0);
    if (count >= 1 && count <= 19 && (count == 1 || *q != '0') &&
        wide_scan::readable_from(q, count, readable_begin)) {
      constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
      Int64Scan scan;
      scan.stop = q + count;
      scan.well_formed = true;
      scan.negative = negative;
      scan.magnitude = wide_scan::mantissa_value<false>(q, count, count, false);
      scan.in_range = scan.magnitude <= kMaxMagnitude - (negative ? 0 : 1);
      return scan;
    }
  }
  return wide_scan::scan_int64_apart(p, end, leading_plus);
#else
  (void)readable_begin;
  return scan_int64(p, end, leading_plus);
#endif
}

/// As scan_float64, for p in [readable_begin, end): every byte there may be
/// read, the bytes before p included. Forced inline, as scan_int64_wide.
__attribute__((always_inline)) inline Float64Scan scan_float64_wide(const char* p, const char* end,
                                                                    const char* readable_begin,
                                                                    LeadingPlus leading_plus) {
#if defined(__SSE2__)
  const char* q = p;
  const bool negative = read_sign(q, end, leading_plus);
  if (end - q >= 16) {
    const std::uint32_t bits = wide_scan::digit_bits32(q, end);
    const unsigned int_count = wide_scan::run_length(bits, 0);
    const char* stop = q + int_count;
    const bool dotted = stop != end && *stop == '.';
    const unsigned fraction_count = dotted ? wide_scan::run_length(bits, int_count + 1) : 0;
    const unsigned count = int_count + fraction_count;
    // Zeros that open the digits take no room in the mantissa: 0.000123...
    // to 17 digits is still exact. A run that fills the window may go on.
    const bool fits =
        count <= 19 || (*q == '0' && int_count + 1 + fraction_count < 32 &&
                        fraction_count - leading_zero_count(q + 2, fraction_count) <= 19);
    if (int_count >= 1 && (int_count == 1 || *q != '0') && (!dotted || fraction_count >= 1) &&
        fits && wide_scan::readable_from(q, count, readable_begin)) {
      stop += dotted + fraction_count;
      std::int64_t exponent = 0;
      bool exponent_capped = false;
      if (read_exponent(stop, end, exponent, exponent_capped) && !exponent_capped) {
        Float64Scan scan;
        scan.stop = stop;
        scan.well_formed = true;
        scan.negative = negative;
        scan.digits = q;
        scan.mantissa = wide_scan::mantissa_value<true>(q, count, int_count, dotted);
        scan.mantissa_exact = true;
        scan.decimal_exponent = exponent - static_cast<std::int64_t>(fraction_count);
        return scan;
      }
    }
  }
  return wide_scan::scan_float64_apart(p, end, leading_plus);
#else
  (void)readable_begin;
  return scan_float64(p, end, leading_plus);
#endif
}

}  // namespace vellumkite::text
