// The R form of logical components: named lists of class
// "vellumkite_logical_component", int64 values as decimal text, sizes and
// indices as doubles.
#pragma once

#include <vector>

#include "r_edge/r_object.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

// An unnamed list with one element per component, in order; the first
// failure ends the conversion and nothing partial is returned. The
// components are consumed: each is freed once R holds its values. A pending
// interrupt ends the conversion within a few thousand values with
// "interrupted", taking the interrupt.
Result<RObject> components_to_r(std::vector<LogicalComponent>&& components);

// The failure components_to_r() gives when R cannot hold a component's name
// or texts (a NUL byte, a string of 2^31 bytes or more).
Status check_representable(const LogicalComponent& component);

// One component as components_to_r() gives it.
Result<RObject> component_to_r(const LogicalComponent& component);

}  // namespace vellumkite::r
