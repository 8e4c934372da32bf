/*
 * Turns an outcome into the three-part list handed to R: success fills only the value slot,
 * failure only the category and message slots, and the unused slots stay nil.
 */
#include "frame/envelope.hpp"

#include "r_edge/r_builders.hpp"

namespace vellumkite::r {

namespace {

RObject envelope_of(RObject value, RObject category, RObject message) {
  return make_named_list({std::move(value), std::move(category), std::move(message)},
                         {"value", "category", "message"});
}

}  // namespace

RObject make_envelope(const RObject& value) { return envelope_of(value, RObject(), RObject()); }

RObject make_envelope(const Failure& failure) {
  return envelope_of(RObject(), make_character_scalar(category_name(failure)),
                     make_character_scalar(failure.message));
}

// A successful outcome can itself hold nil, so a nil category, not a filled value, marks success.
RObject make_envelope(const Result<RObject>& outcome) {
  return outcome.ok() ? make_envelope(outcome.value()) : make_envelope(outcome.failure());
}

}  // namespace vellumkite::r
