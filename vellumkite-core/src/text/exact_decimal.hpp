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

/// mantissa * 10^exponent, correctly rounded, for a mantissa of at most 2^53
/// and an exponent of at most 22 in magnitude; false (value untouched)
/// outside those bounds or without double-precision arithmetic.
__attribute__((always_inline)) inline bool exact_decimal(std::uint64_t mantissa,
                                                         std::int64_t exponent, double& value) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if constexpr (!kExactDecimalArithmetic) return false;
  if (mantissa > kMaxExactMantissa || exponent < -kMaxExactPowerOfTen ||
      exponent > kMaxExactPowerOfTen) {
    return false;
  }
  const double magnitude = static_cast<double>(mantissa);
  value = exponent < 0 ? magnitude / kPowersOfTen[-exponent] : magnitude * kPowersOfTen[exponent];
  return true;
}

}  // namespace vellumkite::text
