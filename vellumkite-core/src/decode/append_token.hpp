// Typing a token straight into a column: the step the delimited and LIBSVM
// decoders share, kept out of the public headers.
#pragma once

#include <string_view>

#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {

/// As append_token, but only says whether it succeeded; on false the column
/// is unchanged and append_token gives the failure.
bool try_append_token(LogicalComponent& column, std::string_view token, bool present,
                      LeadingPlus leading_plus);

/// Appends the token's value to `column`, or its placeholder when `present`
/// is false. A failure leaves the column unchanged; validity is the caller's.
Status append_token(LogicalComponent& column, std::string_view token, bool present,
                    LeadingPlus leading_plus);

}  // namespace vellumkite
