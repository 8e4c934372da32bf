// Clinger's fast path, the one copy every reader's number conversion uses: a
// mantissa up to 2^53 and a power of ten up to 10^22 are both exact doubles,
// so one IEEE multiplication or division rounds the exact decimal value
// correctly. It needs arithmetic in double precision: where the compiler
// evaluates in wider registers (x87), it declines and the general
// conversion decides.
#pragma once

#include <cfloat>
#include <cstdint>

namespace vellumkite::text {

inline constexpr bool kExactDecimalArithmetic =
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    true;
#else
    false;
#endif

inline constexpr std::int64_t kMaxExactPowerOfTen = 22;
inline constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
// The powers of ten that are exact doubles.
inline constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// mantissa * 10^exponent, correctly rounded, for a mantissa of at most 2^53
/// and an exponent of at most 22 in magnitude; false (value untouched)
/// outside those bounds or without double-precision arithmetic.
__attribute__((always_inline)) inline bool exact_decimal(std::uint64_t mantissa,
                                                         std::int64_t exponent, double& value) {
  if constexpr (!kExactDecimalArithmetic) return false;
  if (mantissa > kMaxExactMantissa || exponent < -kMaxExactPowerOfTen ||
      exponent > kMaxExactPowerOfTen) {
    return false;
  }
  const double magnitude = static_cast<double>(mantissa);
  value = exponent < 0 ? magnitude / kExactPowersOfTen[-exponent]
                       : magnitude * kExactPowersOfTen[exponent];
  return true;
}

/// mantissa / 10^fraction_digits, correctly rounded, for |mantissa| at most
/// 2^53 and at most 22 fraction digits, where kExactDecimalArithmetic holds:
/// the case of a decimal without exponent, in one division and with no
/// branch on the data. A zero mantissa gives +0; a caller that keeps the
/// sign of a zero applies it itself.
__attribute__((always_inline)) inline double exact_fraction(std::int64_t mantissa,
                                                            unsigned fraction_digits) {
  // IEEE division rounds -m / p as -(m / p): the sign may ride on the
  // mantissa, whose conversion from int64 is one instruction.
  return static_cast<double>(mantissa) / kExactPowersOfTen[fraction_digits];
}

}  // namespace vellumkite::text
