// The result envelope list(value, category, message) of most routines.
#pragma once

#include <string_view>

#include "frame/category_names.hpp"
#include "r_edge/r_object.hpp"
#include "vellumkite/failure.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

RObject make_envelope(const RObject& value);
RObject make_envelope(const Failure& failure);
RObject make_envelope(const Result<RObject>& outcome);

}  // namespace vellumkite::r
