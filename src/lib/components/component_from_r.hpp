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

// The lenient decimal form R hands back: optional sign, digits, leading
// zeros allowed.
bool parse_int64_text(std::string_view text, std::int64_t& value);

}  // namespace vellumkite::r
