// The result envelope list(value, category, message) of most routines.
#pragma once

#include "r_object.hpp"
#include "vellumkite/failure.hpp"

namespace vellumkite::r {

RObject make_envelope(const RObject& value);
RObject make_envelope(const Failure& failure);

}  // namespace vellumkite::r
