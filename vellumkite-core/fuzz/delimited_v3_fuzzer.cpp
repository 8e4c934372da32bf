// The version-3 delimited-text decoder with the recipe of the stations
// export: two preamble lines, a header, tab-separated, no missing values.
//
// Input: two settings bytes (the second stream shape, unused poll choice),
// then the artifact.
#include "delimited_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  static const DelimitedTextRecipe recipe = {{{"station", LogicalType::kString},
                                              {"elevation_m", LogicalType::kFloat64},
                                              {"readings", LogicalType::kInt64},
                                              {"active", LogicalType::kBool},
                                              {"note", LogicalType::kString}},
                                             '\t',
                                             {}};
  fuzz::DelimitedLayout layout;
  layout.version_3 = true;
  layout.skip_lines = 2;
  layout.header = true;
  fuzz::FuzzInput input(data, size);
  fuzz::FuzzInput settings(data, size < 2 ? size : 2);
  input.take(2);
  fuzz::check_delimited_decode(input.rest(), recipe, layout, settings);
  return 0;
}
