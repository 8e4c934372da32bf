// The version-3 delimited-text decoder with the recipe of the stations
// export: two preamble lines, a header, tab-separated, no missing values.
//
// Input: two settings bytes (the second stream shape, unused poll choice),
// then the artifact.
#include "delimited_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  static const DelimitedTextRecipe recipe = {{{"station", LogicalType::String},
                                              {"elevation_m", LogicalType::Float64},
                                              {"readings", LogicalType::Int64},
                                              {"active", LogicalType::Bool},
                                              {"note", LogicalType::String}},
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
