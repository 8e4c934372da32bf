#include "registration/routine_table.hpp"

#include "registration/routine_list.hpp"
#include "registration/routines.hpp"

namespace vellumkite::r {

namespace {

// Through void(*)(void), the generic function pointer type that may be cast
// to and from any other without a warning.
template <typename Fn>
DL_FUNC as_dl_func(Fn* function) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(function));
}

// The declared forms, one per argument conversion of the call frame: a row
// that names any other does not compile.
namespace argument_type {
constexpr const char* string = "string";
constexpr const char* strings = "strings";
constexpr const char* list = "list";
constexpr const char* flag = "flag";
constexpr const char* raw = "raw";
}  // namespace argument_type

}  // namespace

// One row: the R name, its registered symbol wrap__<name> and the function.
// clang-format off
#define VK_ARGUMENT(name, type) RoutineArgument{#name, argument_type::type}
#define VK_TABLE_ROUTINE(name, arguments, return_type, hidden, documentation)                  \
  RoutineDescriptor{#name, "wrap__" #name, {VK_ROUTINE_ARGUMENTS arguments}, #return_type, \
                    documentation, hidden, as_dl_func(wrap__##name)},
// clang-format on
#define VK_TABLE_VALIDATOR(name, message) VK_VALIDATOR_AS_ROUTINE(VK_TABLE_ROUTINE, name)
#define VK_TABLE_PROBE(name) VK_PROBE_AS_ROUTINE(VK_TABLE_ROUTINE, name)

std::vector<RoutineDescriptor> build_routine_table() {
  return {VK_ROUTINE_LIST(VK_TABLE_ROUTINE, VK_TABLE_VALIDATOR, VK_TABLE_PROBE)};
}

}  // namespace vellumkite::r
