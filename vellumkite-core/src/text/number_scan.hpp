// Number scanning and conversion: the int64 and float64 token grammar as
// prefix scanners, each reading as much of [p, end) as fits its grammar and
// saying where it stopped, and the correctly rounded conversion of a scan. A whole token is well
// formed when the scan is and stops at the token's end; the record typer instead lets the scan find
// the field's end, so digits are read only once.
#pragma once

#include <algorithm>
#include <cstdint>

#include "text/digit_run.hpp"
#include "text/exact_decimal.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite::text {

inline bool takes_sign(char c, LeadingPlus leading_plus) {
  return c == '-' || (c == '+' && leading_plus == LeadingPlus::kAccepted);
}

// Steps over a leading sign and says whether it was '-'. Branch-free: signs
// in data are as good as random, and a mispredicted branch costs more than
// the whole step.
inline bool read_sign(const char*& p, const char* end, LeadingPlus leading_plus) {
  const bool signed_token = p != end && takes_sign(*p, leading_plus);
  const bool negative = signed_token && *p == '-';
  p += signed_token;
  return negative;
}

struct Int64Scan {
  const char* stop = nullptr;
  bool well_formed = false;
  bool negative = false;
  bool in_range = false;
  std::uint64_t magnitude = 0;

  std::int64_t value() const {
    return negative ? static_cast<std::int64_t>(~magnitude + 1)
                    : static_cast<std::int64_t>(magnitude);
  }
};

// [sign] digits, with no leading zero unless the digit is alone.
inline Int64Scan scan_int64(const char* p, const char* end, LeadingPlus leading_plus) {
  Int64Scan scan;
  scan.negative = read_sign(p, end, leading_plus);
  const char* const digits = p;
  // Nineteen digits cannot overflow an unsigned 64-bit accumulator; twenty
  // or more are out of range anyway, but are still read as digits.
  std::uint64_t magnitude = 0;
  const std::size_t digit_count = read_digits(p, end, magnitude);
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  scan.stop = p;
  scan.magnitude = magnitude;
  scan.well_formed = digit_count == 1 || (digit_count > 1 && *digits != '0');
  scan.in_range = digit_count <= 19 && magnitude <= kMaxMagnitude - (scan.negative ? 0 : 1);
  return scan;
}

struct Float64Scan {
  const char* stop = nullptr;
  bool well_formed = false;
  bool negative = false;
  const char* digits = nullptr;  // past the sign
  // All integer and fraction digits, exact when at most 19 of them follow
  // the leading zeros; the value is then mantissa * 10^decimal_exponent.
  std::uint64_t mantissa = 0;
  bool mantissa_exact = false;
  std::int64_t decimal_exponent = 0;
};

// The zeros that open `count` fraction digits after "0.". They leave the
// mantissa 0 and so take no room in it: 0.000123... written to 17 digits
// is still exact. Out of line, since most numbers never need it.
std::size_t leading_zero_count(const char* fraction, std::size_t count);

// The optional exponent at p, [(e|E) [sign] digits], read up to a cap far
// past any finite double (`capped` says it was reached). False when an e
// has no well-formed exponent after it; p is then where that scan stopped.
__attribute__((always_inline)) inline bool read_exponent(const char*& p, const char* end,
                                                         std::int64_t& exponent, bool& capped) {
  constexpr std::int64_t kExponentCap = 100000;
  if (p == end || (*p != 'e' && *p != 'E')) return true;
  ++p;
  bool negative_exponent = false;
  if (p != end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
  const char* const exponent_digits = p;
  for (unsigned digit; p != end && (digit = digit_value(*p)) <= 9; ++p) {
    exponent = std::min<std::int64_t>(exponent * 10 + digit, kExponentCap);
  }
  if (p == exponent_digits) return false;
  capped = exponent == kExponentCap;
  if (negative_exponent) exponent = -exponent;
  return true;
}

// [sign] int [. digits] [(e|E) [sign] digits]; int has no leading zero
// unless it is a lone 0.
inline Float64Scan scan_float64(const char* p, const char* end, LeadingPlus leading_plus) {
  Float64Scan scan;
  scan.negative = read_sign(p, end, leading_plus);
  scan.digits = p;
  std::uint64_t mantissa = 0;
  const std::size_t int_count = read_digits(p, end, mantissa);
  scan.stop = p;
  if (int_count == 0 || (int_count > 1 && *scan.digits == '0')) return scan;
  std::size_t fraction_count = 0;
  if (p != end && *p == '.') {
    ++p;
    fraction_count = read_digits(p, end, mantissa);
    scan.stop = p;
    if (fraction_count == 0) return scan;
  }
  std::int64_t exponent = 0;
  bool exponent_capped = false;
  const bool exponent_well_formed = read_exponent(p, end, exponent, exponent_capped);
  scan.stop = p;
  if (!exponent_well_formed) return scan;
  std::size_t significant_count = int_count + fraction_count;
  if (significant_count > 19 && *scan.digits == '0') {
    significant_count = fraction_count - leading_zero_count(scan.digits + 2, fraction_count);
  }
  scan.well_formed = true;
  scan.mantissa = mantissa;
  // A capped exponent no longer places the value once fraction digits pull
  // it back ("0." + 99999 zeros + "1e100001" is 10), so such a token takes
  // the general conversion, which reads the exponent whole.
  scan.mantissa_exact = significant_count <= 19 && !exponent_capped;
  scan.decimal_exponent = exponent - static_cast<std::int64_t>(fraction_count);
  return scan;
}

// Clinger's fast path (see exact_decimal.hpp) for a scan with an exact
// mantissa; zero is exact whatever its exponent.
inline bool convert_exactly(const Float64Scan& scan, double& value) {
  if constexpr (!kExactDecimalArithmetic) return false;
  if (!scan.mantissa_exact) return false;
  if (scan.mantissa == 0) {
    value = scan.negative ? -0.0 : 0.0;
    return true;
  }
  double magnitude;
  if (!exact_decimal(scan.mantissa, scan.decimal_exponent, magnitude)) return false;
  value = scan.negative ? -magnitude : magnitude;
  return true;
}

/// Converts a well-formed scan correctly rounded: Ok (value set) or
/// kOutOfRange (non-finite).
TokenOutcome convert_scanned_float64(const Float64Scan& scan, double& value);

}  // namespace vellumkite::text
