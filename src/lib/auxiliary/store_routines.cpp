// Small services for the R side's local store: number parsing by the
// decoders' own grammar, and what a store path currently is.
#include "auxiliary/store_file_status.hpp"
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "frame/envelope.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routines.hpp"
#include "vellumkite/scalar_token.hpp"

using namespace vellumkite;
using namespace vellumkite::r;

extern "C" {

SEXP wrap__vk_parse_binary64(SEXP value) {
  return call_frame(
      "vk_parse_binary64",
      [](SEXP value_argument) {
        std::string text = as_string_argument(value_argument);
        Result<double> parsed = parse_float64(text, LeadingPlus::kAccepted);
        if (!parsed.ok()) return make_envelope(parsed.failure());
        return make_envelope(make_double_scalar(parsed.value()));
      },
      value);
}

SEXP wrap__vk_store_file_status(SEXP path) {
  return call_frame(
      "vk_store_file_status",
      [](SEXP path_argument) {
        return make_character_scalar(store_file_status(as_string_argument(path_argument)));
      },
      path);
}

}  // extern "C"
