// Integer tokens for readers whose integers range over [-2^63, 2^64 - 1]
// and whose other numbers are float64 (JSON): the int64 scan of
// number_scan.hpp reads them, and these say whether its token goes on as a
// float64 one and whether its magnitude is exact in 64 bits unsigned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/digit_run.hpp"
#include "text/number_scan.hpp"

namespace vellumkite::text {

/// Whether a float64 token goes on past the integer that an int64 scan
/// stopped after, at `stop`: with a fraction or an exponent.
inline bool goes_on_as_float64(const char* stop, const char* end) {
  return stop != end && (*stop == '.' || *stop == 'e' || *stop == 'E');
}

/// Whether the digits [digits, scan.stop) of a well-formed int64 scan are
/// worth at most 2^64 - 1; scan.magnitude, which wraps past that, is then
/// exact.
inline bool magnitude_fits_uint64(const Int64Scan& scan, const char* digits) {
  const std::ptrdiff_t count = scan.stop - digits;
  if (count <= 19) return true;
  if (count > 20) return false;
  // Nineteen digits cannot pass 2^64 - 1; the twentieth is one checked step.
  const char* p = digits;
  std::uint64_t value = 0;
  read_digits(p, digits + 19, value);
  return !__builtin_mul_overflow(value, 10, &value) &&
         !__builtin_add_overflow(value, digit_value(*p), &value);
}

}  // namespace vellumkite::text
