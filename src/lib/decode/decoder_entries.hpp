// One request entry per decoder: it opens the artifacts it uses, reads its
// recipe from the options and runs the decoder.
#pragma once

#include <string>
#include <vector>

#include "r_edge/r_api.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

struct DecodeInputs {
  const std::vector<std::string>& paths;
  const std::vector<std::string>& compressions;
  SEXP options;
};

using DecodedComponents = Result<std::vector<LogicalComponent>>;

DecodedComponents run_delimited_text_entry(const DecodeInputs& inputs);
DecodedComponents run_delimited_text_v3_entry(const DecodeInputs& inputs);

}  // namespace vellumkite::r
