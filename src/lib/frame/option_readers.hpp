// Readers of the free-form R lists that carry recipes and components. Each
// returns its value or a kDecodedIntegrity failure with one fixed message;
// none raises an R error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "r_edge/r_api.hpp"
#include "vellumkite/column_declaration.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

// The first element named exactly `key`; NULL is a list without fields.
Result<SEXP> get_field(SEXP list, std::string_view key);
Result<bool> read_flag(SEXP list, std::string_view key);
Result<SEXP> read_sublist(SEXP list, std::string_view key);
Result<std::string> read_string(SEXP value);
// Views into R's own string storage (or static text for NA), valid while
// `value` is alive: reading many values copies nothing.
Result<std::vector<std::string_view>> read_strings(SEXP value);
Result<std::vector<double>> read_numbers(SEXP value);
Result<std::uint64_t> read_dimension(SEXP list, std::string_view key);
Result<LogicalType> read_logical_type(std::string_view text);
// Each element a list with `name` and `type`; an element that is not a list
// fails with `element_message`.
Result<std::vector<ColumnDeclaration>> read_column_declarations(SEXP list,
                                                                std::string_view element_message);

// The rule shared by dimensions and indices: a finite, whole, non-negative
// double of at most 2^53 - 1.
bool is_exact_index(double value);

}  // namespace vellumkite::r
