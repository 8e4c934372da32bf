// The index of a LIBSVM feature token, read apart from its value so that the
// tests can reach the index grammar on its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "vellumkite/result.hpp"

namespace vellumkite {

/// The text before a feature token's first colon: decimal digits without
/// sign or leading zero (a lone 0 parses; the range check rejects it).
Result<std::uint64_t> parse_feature_index(std::string_view text);

}  // namespace vellumkite
