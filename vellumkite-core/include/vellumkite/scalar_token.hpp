// The one grammar by which text tokens become float64, int64 and bool values.
// Tokens are strict: no whitespace, no locale, no special words. Parsers
// allocate only to build a failure message.
#pragma once

#include <cstdint>
#include <string_view>

#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// Whether a leading '+' is a sign (LIBSVM) or an ordinary, illegal character
/// (delimited text). A leading '-' is always a sign.
enum class LeadingPlus : bool { kRejected = false, kAccepted = true };

/// What a conversion found, before any message is built: the loops that type
/// millions of fields use these and ask for a message only on failure.
enum class TokenOutcome : std::uint8_t { kOk, kMalformed, kOutOfRange };

/// Sets `value` when the outcome is kOk; kOutOfRange means non-finite.
TokenOutcome convert_float64(std::string_view token, LeadingPlus leading_plus, double& value);
/// Sets `value` when the outcome is Ok.
TokenOutcome convert_int64(std::string_view token, LeadingPlus leading_plus, std::int64_t& value);

/// The nearest binary64 (ties to even) to the token's exact decimal value;
/// fails on malformed tokens and on magnitudes beyond the finite range.
Result<double> parse_float64(std::string_view token, LeadingPlus leading_plus);

/// A decimal integer without leading zeros, within the signed 64-bit range.
Result<std::int64_t> parse_int64(std::string_view token, LeadingPlus leading_plus);

/// Exactly "true" or "false".
Result<bool> parse_bool(std::string_view token);

}  // namespace vellumkite
