// The R source of the package's wrapper functions, generated from the
// routine table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "registration/routine_table.hpp"

namespace vellumkite::r {

// `text` as an R string literal between double quotes, with every byte that
// could end the literal or the line escaped: no name can inject R code.
std::string r_string_literal(std::string_view text);

std::string make_wrapper_source(const std::vector<RoutineDescriptor>& table, bool use_symbols,
                                std::string_view package_name);

}  // namespace vellumkite::r
