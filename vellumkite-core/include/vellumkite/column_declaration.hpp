// A declared column: what a recipe promises about one column of a table.
#pragma once

#include <string>

#include "vellumkite/component.hpp"

namespace vellumkite {

struct ColumnDeclaration {
  std::string name;
  LogicalType type = LogicalType::kFloat64;
};

}  // namespace vellumkite
