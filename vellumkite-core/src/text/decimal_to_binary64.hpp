// Correctly rounded w * 10^q for a 64-bit decimal mantissa w, by one 128-bit
// multiplication with a truncated power of five (the Eisel-Lemire method).
// It declines the rare inputs it cannot decide; callers then use the exact
// general conversion beside it, which compares big integers.
#pragma once

#include <cstdint>

namespace vellumkite::text {

/// Sets `value` to the nearest binary64 of (-1)^negative * w * 10^q and
/// returns true, or returns false for cases left to the general conversion:
/// w == 0, results that are subnormal or beyond the finite range, and
/// products too close to a rounding boundary to decide.
bool decimal_to_binary64(std::uint64_t w, std::int64_t q, bool negative, double& value);

/// Converts the unsigned decimal [digits, end), well formed by the float64
/// grammar, to the nearest binary64 of its sign, exactly for any length:
/// sets `value` and returns true, or returns false when it rounds past the
/// finite range. Values that round to zero give a zero of their sign.
bool decimal_to_binary64_exact(const char* digits, const char* end, bool negative, double& value);

}  // namespace vellumkite::text
