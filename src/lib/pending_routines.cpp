// Routines registered with their final arguments and conversions whose
// bodies are still to come.
#include "argument_conversions.hpp"
#include "call_frame.hpp"
#include "routines.hpp"
#include "vellumkite/internal_fault.hpp"

using namespace vellumkite;
using namespace vellumkite::r;

extern "C" {

// The conversions are called for their checks alone and their results are dropped. The first one
// to throw ArgumentError ends the call, so later arguments are not looked at. NULL passes for the
// options but not for the flag.
SEXP wrap__vk_decode(SEXP decoder, SEXP paths, SEXP compressions, SEXP options, SEXP hash) {
  return call_frame(
      "vk_decode",
      [](SEXP decoder_argument, SEXP paths_argument, SEXP compressions_argument,
         SEXP options_argument, SEXP hash_argument) -> RObject {
        as_string_argument(decoder_argument);
        as_strings_argument(paths_argument);
        as_strings_argument(compressions_argument);
        as_list_argument(options_argument);
        as_flag_argument(hash_argument);
        throw VK_FAULT("not yet implemented");
      },
      decoder, paths, compressions, options, hash);
}

// The explicit RObject return type is needed because the lambda has no return statement: it would
// otherwise be deduced as void, which call_frame cannot store as its result.
SEXP wrap__vk_parse_binary64(SEXP value) {
  return call_frame(
      "vk_parse_binary64",
      [](SEXP value_argument) -> RObject {
        as_string_argument(value_argument);
        throw VK_FAULT("not yet implemented");
      },
      value);
}

// A path that is NA, empty or longer than one element raises its own message before the body goes
// on.
SEXP wrap__vk_store_file_status(SEXP path) {
  return call_frame(
      "vk_store_file_status",
      [](SEXP path_argument) -> RObject {
        as_string_argument(path_argument);
        throw VK_FAULT("not yet implemented");
      },
      path);
}

}  // extern "C"
