// Columns written out row by row, for exact comparisons in the graph tests:
// "NA" for a missing entry, strings quoted, floats with 17 significant
// digits so that -0 and rounding show.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "vellumkite/component.hpp"

namespace vellumkite::testing {

inline std::string describe_row(const LogicalComponent& column, std::size_t row) {
  if (column.valid.at(row) == 0) {
    // A missing entry must still hold the type's placeholder.
    const bool placeholder = std::visit(
        [&](const auto& values) {
          using Values = std::decay_t<decltype(values)>;
          if constexpr (std::is_same_v<Values, StringValues>) {
            return values[row].empty();
          } else {
            return values.at(row) == typename Values::value_type{};
          }
        },
        column.values);
    return placeholder ? "NA" : "NA with a value";
  }
  char text[40];
  switch (column.logical_type()) {
    case LogicalType::kFloat64:
      std::snprintf(text, sizeof text, "%.17g", std::get<Float64Values>(column.values).at(row));
      return text;
    case LogicalType::kInt64: return std::to_string(std::get<Int64Values>(column.values).at(row));
    case LogicalType::kString:
      return "'" + std::string(std::get<StringValues>(column.values)[row]) + "'";
    case LogicalType::kBool:
      return std::get<BoolValues>(column.values).at(row) != 0 ? "true" : "false";
  }
  return "?";
}

// The rows separated by spaces; also checks that values and flags agree in
// number, which a table's own check would otherwise catch only later.
inline std::string describe_rows(const LogicalComponent& column) {
  std::string out;
  if (value_count(column.values) != column.valid.size()) out = "(ragged) ";
  for (std::size_t row = 0; row < column.valid.size(); ++row) {
    out += (row ? " " : "") + describe_row(column, row);
  }
  return out;
}

// One line per component: name, logical type, then its rows.
inline std::vector<std::string> describe_components(const std::vector<LogicalComponent>& columns) {
  std::vector<std::string> lines;
  for (const LogicalComponent& column : columns) {
    std::string line = column.name + " " + std::string(logical_type_name(column.logical_type()));
    if (column.kind != ComponentKind::kVector) line += " (not a vector)";
    const std::string rows = describe_rows(column);
    lines.push_back(rows.empty() ? line : line + ": " + rows);
  }
  return lines;
}

}  // namespace vellumkite::testing
