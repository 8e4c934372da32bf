// The table of the 25 .Call routines, built from the routine list: what
// registration, the module metadata and the generated R wrappers read.
#pragma once

#include <R_ext/Rdynload.h>

#include <vector>

#include "r_edge/r_api.hpp"

namespace vellumkite::r {

struct RoutineArgument {
  const char* name;
  const char* type;  // "string", "strings", "list", "flag" or "raw"
};

struct RoutineDescriptor {
  const char* r_name;
  const char* symbol;
  std::vector<RoutineArgument> arguments;
  const char* return_type;
  const char* documentation;
  bool hidden;  // build tooling only: no generated R wrapper
  DL_FUNC function;
};

// Built on demand; in registration order.
std::vector<RoutineDescriptor> build_routine_table();

}  // namespace vellumkite::r
