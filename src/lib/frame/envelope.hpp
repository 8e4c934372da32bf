// The result envelope list(value, category, message) of most routines.
#pragma once

#include <string_view>

#include "r_edge/r_object.hpp"
#include "vellumkite/failure.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

/// The category text R sees: "unsupported-decoder", "decode",
/// "decoded-integrity", "cache" or "interrupted".
std::string_view category_name(const Failure& failure);

RObject make_envelope(const RObject& value);
RObject make_envelope(const Failure& failure);
RObject make_envelope(const Result<RObject>& outcome);

}  // namespace vellumkite::r
