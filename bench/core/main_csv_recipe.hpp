// The recipe of csv_main.csv, the shared generator's main CSV, for the
// benchmarks that decode it.
#pragma once

#include "vellumkite/delimited_text_decoder.hpp"

namespace vellumkite::bench {

// Hands out one shared recipe, built on the first call and alive until the program's statics are
// destroyed. Since the function is inline, all source files that include it get a reference to the
// same object.
inline const DelimitedTextRecipe& main_csv_recipe() {
  // The initializers match the recipe's members by position, and the pairs name each column
  // together with the type it decodes to.
  static const DelimitedTextRecipe recipe{{{"i64_a", LogicalType::Int64},
                                           {"i64_b", LogicalType::Int64},
                                           {"f64_a", LogicalType::Float64},
                                           {"f64_b", LogicalType::Float64},
                                           {"f64_c", LogicalType::Float64},
                                           {"str_a", LogicalType::String},
                                           {"str_b", LogicalType::String},
                                           {"bool_a", LogicalType::Bool}},
                                          ',',
                                          {}};
  return recipe;
}

}  // namespace vellumkite::bench
