/*
 * Turns a scanned float64 token into a double, trying the cheapest method first and ending with
 * big integers.
 */
#include "text/number_scan.hpp"

#include <algorithm>

#include "text/decimal_to_binary64.hpp"

namespace vellumkite::text {

std::size_t leading_zero_count(const char* fraction, std::size_t count) {
  return static_cast<std::size_t>(
      std::find_if(fraction, fraction + count, [](char c) { return c != '0'; }) - fraction);
}

TokenOutcome convert_scanned_float64(const Float64Scan& scan, double& value) {
  if (convert_exactly(scan, value)) return TokenOutcome::kOk;
  if (scan.mantissa_exact &&
      decimal_to_binary64(scan.mantissa, scan.decimal_exponent, scan.negative, value)) {
    return TokenOutcome::kOk;
  }
  // This rereads the token's characters, since an inexact mantissa may have wrapped; the scanned
  // text must therefore still be alive here.
  return decimal_to_binary64_exact(scan.digits, scan.stop, scan.negative, value)
             ? TokenOutcome::kOk
             : TokenOutcome::kOutOfRange;
}

}  // namespace vellumkite::text
