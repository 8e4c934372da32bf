// Reads component lists built in R (by the library or by hand) back into
// logical components. Shapes and invariants are left to the canonical
// encoder; this only converts field by field.
#pragma once

#include <vector>

#include "r_edge/r_api.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

Result<LogicalComponent> component_from_r(SEXP element);
Result<std::vector<LogicalComponent>> components_from_r(SEXP list);

}  // namespace vellumkite::r
