// The five argument conversions of the call frame. A value of the wrong
// shape throws ArgumentError with the fixed message, which the frame raises
// as an R error before the body does any work.
#pragma once

#include <string>
#include <vector>

#include "r_edge/r_api.hpp"

namespace vellumkite::r {

std::string as_string_argument(SEXP value);
std::vector<std::string> as_strings_argument(SEXP value);
// A generic vector, or NULL standing for the empty list; returned unchanged.
SEXP as_list_argument(SEXP value);
bool as_flag_argument(SEXP value);
// The raw vector itself: its bytes are read in place.
SEXP as_raw_argument(SEXP value);

// A factor code that is NA or names no level is an internal fault ("the
// factor integer has an invalid value in it"), raised as an R error.
void check_factor_codes(SEXP factor);

}  // namespace vellumkite::r
