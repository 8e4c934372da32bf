// Both delimited-text versions under a small recipe drawn from the input:
// column types, delimiter, missing values, header and preamble.
//
// Input: the recipe, then the artifact.
//   byte 0: bits 0-1 delimiter (',', ';', tab, or a refused '|'), bit 2
//           version 3, bit 3 header (version 3), bits 4-5 preamble lines,
//           bits 6-7 missing-value count;
//   byte 1: bits 0-2 column count - 1 (at most five), bit 3 a recipe fault
//           (an empty, repeated or missing-value-repeating entry);
//   then a byte per column (bits 0-1 type) and per missing value (an index
//   into a small set), then two settings bytes.
#include <algorithm>

#include "delimited_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  static constexpr char kDelimiters[] = {',', ';', '\t', '|'};
  static constexpr LogicalType kTypes[] = {LogicalType::kFloat64, LogicalType::kInt64,
                                           LogicalType::kString, LogicalType::kBool};
  static const char* const kNames[] = {"a", "b", "c", "d", "e"};
  static const char* const kMissing[] = {"", "NA", "-", "null", "0", "false", "\"", "N A"};

  fuzz::FuzzInput input(data, size);
  const std::uint8_t layout_byte = input.byte();
  const std::uint8_t shape_byte = input.byte();
  DelimitedTextRecipe recipe;
  recipe.delimiter = kDelimiters[layout_byte & 3];
  fuzz::DelimitedLayout layout;
  layout.version_3 = (layout_byte & 4) != 0;
  layout.header = !layout.version_3 || (layout_byte & 8) != 0;
  layout.skip_lines = (layout_byte >> 4) & 3;
  const unsigned column_count = std::min(5u, 1u + (shape_byte & 7u));
  for (unsigned i = 0; i < column_count; ++i) {
    recipe.columns.push_back({kNames[i], kTypes[input.byte() & 3]});
  }
  for (unsigned i = 0; i < (layout_byte >> 6); ++i) {
    recipe.missing_values.push_back(kMissing[input.below(8)]);
  }
  if (shape_byte & 8) {
    // One recipe fault, so that the refusal comes before any byte is read.
    switch (input.below(3)) {
      case 0: recipe.columns.back().name.clear(); break;
      case 1: recipe.columns.push_back(recipe.columns.front()); break;
      default: recipe.missing_values.insert(recipe.missing_values.end(), 2, "NA"); break;
    }
  } else {
    // Repeats drawn from the set are a fault too; keep this path clean.
    std::vector<std::string> distinct;
    for (const std::string& value : recipe.missing_values) {
      if (std::find(distinct.begin(), distinct.end(), value) == distinct.end()) {
        distinct.push_back(value);
      }
    }
    recipe.missing_values = std::move(distinct);
  }
  const std::string_view settings_bytes = input.take(2);
  fuzz::FuzzInput settings(reinterpret_cast<const std::uint8_t*>(settings_bytes.data()),
                           settings_bytes.size());
  fuzz::check_delimited_decode(input.rest(), recipe, layout, settings);
  return 0;
}
