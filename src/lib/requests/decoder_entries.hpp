// One request entry per decoder: it opens the artifacts it uses, reads its
// recipe from the options and runs the decoder.
#pragma once

#include <string>
#include <vector>

#include "r_edge/r_api.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/delimited_text_decoder.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

struct DecodeInputs {
  const std::vector<std::string>& paths;
  const std::vector<std::string>& compressions;
  SEXP options;
};

using DecodedComponents = Result<std::vector<LogicalComponent>>;

/// The delimited-text recipe of the list `options`, read in the order
/// columns, delimiter, missing values.
Result<DelimitedTextRecipe> read_delimited_recipe(SEXP options);

DecodedComponents run_delimited_text_entry(const DecodeInputs& inputs);
DecodedComponents run_delimited_text_v3_entry(const DecodeInputs& inputs);
DecodedComponents run_libsvm_entry(const DecodeInputs& inputs);
DecodedComponents run_libsvm_split_entry(const DecodeInputs& inputs);
DecodedComponents run_hif_entry(const DecodeInputs& inputs);
DecodedComponents run_graph_tables_entry(const DecodeInputs& inputs);

}  // namespace vellumkite::r
