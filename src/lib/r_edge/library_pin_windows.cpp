#include <windows.h>

#include "r_edge/library_pin.hpp"

namespace vellumkite::r {

void pin_library_in_memory() {
  // Pinned: the module stays loaded until the process ends, whatever
  // FreeLibrary calls follow.
  HMODULE module = nullptr;
  (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&pin_library_in_memory), &module);
}

}  // namespace vellumkite::r
