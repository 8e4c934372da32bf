// The vk_decode request: checks the inputs, dispatches by decoder name and
// artifact count, optionally digests the components, and converts them.
#pragma once

#include <string>
#include <vector>

#include "r_object.hpp"

namespace vellumkite::r {

// Returns the result envelope; every failure travels inside it.
RObject decode_request(const std::string& decoder, const std::vector<std::string>& paths,
                       const std::vector<std::string>& compressions, SEXP options, bool hash);

}  // namespace vellumkite::r
