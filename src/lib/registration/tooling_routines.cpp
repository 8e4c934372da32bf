// The two hidden routines that serve the package's build tooling.
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routine_table.hpp"
#include "registration/routines.hpp"
#include "registration/wrapper_source.hpp"

using namespace vellumkite;
using namespace vellumkite::r;

namespace {

// Builds one routine's entry as a named R list. Values and names are matched by position, so both
// braced lists must keep the same order. The vk_http_gzip row gets one argument entry, with name
// "bytes" and type "raw"; a routine without arguments gets an empty list rather than NULL.
RObject describe_routine(const RoutineDescriptor& routine) {
  std::vector<RObject> arguments;
  for (const RoutineArgument& argument : routine.arguments) {
    arguments.push_back(make_named_list(
        {make_character_scalar(argument.name), make_character_scalar(argument.type)},
        {"name", "type"}));
  }
  return make_named_list(
      {make_character_scalar(routine.r_name), make_character_scalar(routine.symbol),
       make_character_scalar(routine.documentation), make_list(arguments),
       make_character_scalar(routine.return_type), make_logical_scalar(routine.hidden)},
      {"name", "symbol", "documentation", "arguments", "return_type", "hidden"});
}

}  // namespace

extern "C" {

SEXP wrap__get_vellumkite_metadata() {
  return call_frame("get_vellumkite_metadata", [] {
    std::vector<RObject> routines;
    for (const RoutineDescriptor& routine : build_routine_table()) {
      routines.push_back(describe_routine(routine));
    }
    // No classes are reported: an empty list fills that field, so the three names still have three
    // values.
    return make_named_list(
        {make_character_scalar("vellumkite"), make_list(routines), make_list({})},
        {"name", "functions", "classes"});
  });
}

SEXP wrap__make_vellumkite_wrappers(SEXP use_symbols, SEXP package_name) {
  return call_frame(
      "make_vellumkite_wrappers",
      [](SEXP use_symbols_argument, SEXP package_name_argument) {
        // Both conversions run inside the callable handed to call_frame, not before it, so a jump
        // or exception they cause arises within the frame instead of directly in this extern "C"
        // function.
        bool symbols = as_flag_argument(use_symbols_argument);
        std::string package = as_string_argument(package_name_argument);
        return make_character_scalar(make_wrapper_source(build_routine_table(), symbols, package));
      },
      use_symbols, package_name);
}

}  // extern "C"
