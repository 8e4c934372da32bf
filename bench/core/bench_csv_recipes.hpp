// The recipes of the benchmark CSV files that bench/data/gen_bench_data.R
// writes: csv_main.csv (numbers, texts and bools), csv_small.csv (an int64
// and seven short texts) and csv_numeric.csv (the everyday table, as
// vk_read_delim() asks the library for it: dates and TRUE/FALSE come as
// text, "NA" and empty fields are missing).
#pragma once

#include "vellumkite/delimited_text_decoder.hpp"

namespace vellumkite::bench {

// Builds three fixed table descriptions, each pairing column names with types and adding the comma
// separator and the spellings that count as missing. Each function keeps its recipe in a local
// static, so the first call builds it and later calls return a reference to the same object, valid
// until static destruction at exit. The decode benchmarks hold these functions as pointers and
// call them inside the timed work, so a recipe built afresh per call would add its allocations to
// every sample.
inline const DelimitedTextRecipe& main_csv_recipe() {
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

// The one int64 next to seven text columns puts most of the decode into handling strings; the
// empty last list names no missing spellings.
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

inline const DelimitedTextRecipe& numeric_csv_recipe() {
  // "when" and "flag" stay kString although they hold dates and TRUE/FALSE, so bool typing is
  // exercised by bool_a in the main recipe, not here. With the last list, a row whose "lat" is
  // empty and whose "count" is NA has two missing values.
  static const DelimitedTextRecipe recipe{{{"id", LogicalType::kInt64},
                                           {"site", LogicalType::kString},
                                           {"when", LogicalType::kString},
                                           {"lat", LogicalType::kFloat64},
                                           {"lon", LogicalType::kFloat64},
                                           {"value", LogicalType::kFloat64},
                                           {"count", LogicalType::kInt64},
                                           {"flag", LogicalType::kString},
                                           {"grade", LogicalType::kString}},
                                          ',',
                                          {"NA", ""}};
  return recipe;
}

}  // namespace vellumkite::bench
