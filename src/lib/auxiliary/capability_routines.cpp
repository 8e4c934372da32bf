// Capability probes and format validators: they tell the R side which
// optional features this build offers. None of them reads any data.
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "frame/envelope.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routine_list.hpp"
#include "registration/routines.hpp"

namespace {

using namespace vellumkite;
using namespace vellumkite::r;

SEXP answer_unsupported(const char* routine_name, SEXP options, const char* message) {
  return call_frame(
      routine_name,
      [message](SEXP options_argument) {
        as_string_argument(options_argument);
        return make_envelope(Failure::unsupported(message));
      },
      options);
}

SEXP answer_false(const char* routine_name) {
  return call_frame(routine_name, [] { return make_logical_scalar(false); });
}

}  // namespace

// The validators and probes of the routine list; its other rows have bodies
// of their own elsewhere.
#define VK_DEFINE_VALIDATOR(routine, message) \
  SEXP wrap__##routine(SEXP options) { return answer_unsupported(#routine, options, message); }
#define VK_DEFINE_PROBE(routine) \
  SEXP wrap__##routine() { return answer_false(#routine); }
#define VK_DEFINED_ELSEWHERE(...)

extern "C" {
VK_ROUTINE_LIST(VK_DEFINED_ELSEWHERE, VK_DEFINE_VALIDATOR, VK_DEFINE_PROBE)
}
