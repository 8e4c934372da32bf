// The recipes of the benchmark CSV files that bench/data/gen_bench_data.R
// writes: csv_main.csv (numbers, texts and bools) and csv_small.csv (an
// int64 and seven short texts).
#pragma once

#include "vellumkite/delimited_text_decoder.hpp"

namespace vellumkite::bench {

// Built on the first call and shared by reference until the process ends, so a caller that wants
// other types must copy it first, as BM_DecodeDelimitedTextAsStrings does. Names and order match
// the header row that generate_csv writes; change both together.
inline const DelimitedTextRecipe& main_csv_recipe() {
  // The braces fill the recipe's members by position, columns first and then the comma, so this
  // depends on the order in which DelimitedTextRecipe declares them.
  static const DelimitedTextRecipe recipe{{{"i64_a", LogicalType::kInt64},
                                           {"i64_b", LogicalType::kInt64},
                                           {"f64_a", LogicalType::kFloat64},
                                           {"f64_b", LogicalType::kFloat64},
                                           {"f64_c", LogicalType::kFloat64},
                                           {"str_a", LogicalType::kString},
                                           {"str_b", LogicalType::kString},
                                           {"bool_a", LogicalType::kBool}},
                                          ',',
                                          {}};
  return recipe;
}

// Shared in the same way as main_csv_recipe. Only id is converted to a number; yes_no and hex stay
// text, so short strings make up seven of the eight cells in a row.
inline const DelimitedTextRecipe& small_csv_recipe() {
  static const DelimitedTextRecipe recipe{{{"id", LogicalType::kInt64},
                                           {"letter", LogicalType::kString},
                                           {"pair", LogicalType::kString},
                                           {"word", LogicalType::kString},
                                           {"yes_no", LogicalType::kString},
                                           {"code", LogicalType::kString},
                                           {"hex", LogicalType::kString},
                                           {"tag", LogicalType::kString}},
                                          ',',
                                          {}};
  return recipe;
}

}  // namespace vellumkite::bench
