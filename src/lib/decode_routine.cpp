// vk_decode: decoding artifacts into components.
#include "argument_conversions.hpp"
#include "call_frame.hpp"
#include "decode_request.hpp"
#include "routines.hpp"

using namespace vellumkite;
using namespace vellumkite::r;

// The conversions run in argument order, so the first badly shaped argument decides the R error.
// Strings are copied into C++ containers, while the options stay an R list that call_frame keeps
// protected for the whole call. Decoding failures do not raise: they return inside the envelope
// from decode_request.
extern "C" SEXP wrap__vk_decode(SEXP decoder, SEXP paths, SEXP compressions, SEXP options, SEXP hash) {
  return call_frame(
      "vk_decode",
      [](SEXP decoder_argument, SEXP paths_argument, SEXP compressions_argument,
         SEXP options_argument, SEXP hash_argument) {
        std::string decoder_name = as_string_argument(decoder_argument);
        std::vector<std::string> path_list = as_strings_argument(paths_argument);
        std::vector<std::string> compression_list = as_strings_argument(compressions_argument);
        SEXP option_list = as_list_argument(options_argument);
        bool digest = as_flag_argument(hash_argument);
        return decode_request(decoder_name, path_list, compression_list, option_list, digest);
      },
      decoder, paths, compressions, options, hash);
}
