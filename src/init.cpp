// The package's only exported symbol: R calls it once when it loads the
// shared library.
#include <R_ext/Visibility.h>

#include <vector>

#include "components/lazy_texts.hpp"
#include "r_edge/library_pin.hpp"
#include "r_edge/r_api.hpp"
#include "registration/routine_table.hpp"

extern "C" attribute_visible void R_init_vellumkite(DllInfo* dll) {
  using namespace vellumkite::r;
  // First, while this frame holds nothing: R may jump out of the allocations.
  register_lazy_text_classes(dll);
  // The table only needs to live while R copies it.
  std::vector<RoutineDescriptor> table = build_routine_table();
  std::vector<R_CallMethodDef> calls;
  calls.reserve(table.size() + 1);
  for (const RoutineDescriptor& routine : table) {
    calls.push_back({routine.symbol, routine.function, static_cast<int>(routine.arguments.size())});
  }
  calls.push_back({nullptr, nullptr, 0});
  R_registerRoutines(dll, nullptr, calls.data(), nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, FALSE);
  pin_library_in_memory();
}
