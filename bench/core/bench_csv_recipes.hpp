// The recipes of the benchmark CSV files that bench/data/gen_bench_data.R
// writes: csv_main.csv (numbers, texts and bools) and csv_small.csv (an
// int64 and seven short texts).
#pragma once

#include "vellumkite/delimited_text_decoder.hpp"

namespace vellumkite::bench {

inline const DelimitedTextRecipe& main_csv_recipe() {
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

inline const DelimitedTextRecipe& small_csv_recipe() {
  static const DelimitedTextRecipe recipe{{{"id", LogicalType::Int64},
                                           {"letter", LogicalType::String},
                                           {"pair", LogicalType::String},
                                           {"word", LogicalType::String},
                                           {"yes_no", LogicalType::String},
                                           {"code", LogicalType::String},
                                           {"hex", LogicalType::String},
                                           {"tag", LogicalType::String}},
                                          ',',
                                          {}};
  return recipe;
}

}  // namespace vellumkite::bench
