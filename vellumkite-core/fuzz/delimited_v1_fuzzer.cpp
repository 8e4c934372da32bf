// The version-1 delimited-text decoder with the recipe of the stations
// sample: header line, comma-separated, "NA" and "" missing.
//
// Input: one settings byte (the second stream shape and the poll to
// interrupt at), then the artifact.
#include "delimited_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  static const DelimitedTextRecipe recipe = {{{"station", LogicalType::kString},
                                              {"elevation_m", LogicalType::kFloat64},
                                              {"readings", LogicalType::kInt64},
                                              {"active", LogicalType::kBool},
                                              {"note", LogicalType::kString}},
                                             ',',
                                             {"NA", ""}};
  fuzz::FuzzInput input(data, size);
  fuzz::FuzzInput settings(data, size < 2 ? size : 2);
  input.take(2);
  fuzz::check_delimited_decode(input.rest(), recipe, fuzz::DelimitedLayout{}, settings);
  return 0;
}
