/*
 * Wraps the outcome of a routine in an R list with fixed names, so that R code can tell success
 * from failure without catching an error. A success fills only `value`; a failure fills
 * `category`, derived by category_name, and `message`.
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

// The returned views point at string literals and so never dangle. The switch has no default: a
// category added without its own case would fall through to the I/O rule below.
std::string_view category_name(const Failure& failure) {
  switch (failure.category) {
    case FailureCategory::kUnsupportedDecoder: return "unsupported-decoder";
    case FailureCategory::kDecode: return "decode";
    case FailureCategory::kDecodedIntegrity: return "decoded-integrity";
    case FailureCategory::kInterrupted: return "interrupted";
    case FailureCategory::kIo: break;
  }
  // A missing or forbidden path means the caller's store needs attention
  // ("cache"); any other I/O error is a decode failure of the artifact.
  const bool store_fault =
      failure.io_error && (failure.io_error->kind == IoErrorKind::kNotFound ||
                           failure.io_error->kind == IoErrorKind::kPermissionDenied);
  return store_fault ? "cache" : "decode";
}

RObject make_envelope(const RObject& value) { return envelope_of(value, RObject(), RObject()); }

RObject make_envelope(const Failure& failure) {
  return envelope_of(RObject(), make_character_scalar(category_name(failure)),
                     make_character_scalar(failure.message));
}

RObject make_envelope(const Result<RObject>& outcome) {
  return outcome.ok() ? make_envelope(outcome.value()) : make_envelope(outcome.failure());
}

}  // namespace vellumkite::r
