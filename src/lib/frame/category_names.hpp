// The category texts R sees, which need no R to be told: the generated
// message table of the R package names them too.
#pragma once

#include <string_view>

#include "vellumkite/failure.hpp"

namespace vellumkite::r {

/// "unsupported-decoder", "decode", "decoded-integrity", "cache" or
/// "interrupted".
std::string_view category_name(const Failure& failure);

}  // namespace vellumkite::r
