// Correctly rounded w * 10^q for a 64-bit decimal mantissa w, by one 128-bit
// multiplication with a truncated power of five (the Eisel-Lemire method).
// It declines the rare inputs it cannot decide; callers then use the exact
// general conversion.
#pragma once

#include <cstdint>

namespace vellumkite {

/// Sets `value` to the nearest binary64 of (-1)^negative * w * 10^q and
/// returns true, or returns false for cases left to the general conversion:
/// w == 0, results that are subnormal or beyond the finite range, and
/// products too close to a rounding boundary to decide.
bool decimal_to_binary64(std::uint64_t w, std::int64_t q, bool negative, double& value);

}  // namespace vellumkite
