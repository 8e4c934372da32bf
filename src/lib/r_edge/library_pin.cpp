#include "r_edge/library_pin.hpp"

#include <dlfcn.h>

namespace vellumkite::r {

void pin_library_in_memory() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&pin_library_in_memory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return;
  }
  // A reference of our own that is never closed; where the system knows it,
  // also the flag that keeps the library mapped through every dlclose.
  int flags = RTLD_NOW | RTLD_NOLOAD;
#ifdef RTLD_NODELETE
  flags |= RTLD_NODELETE;
#endif
  (void)dlopen(info.dli_fname, flags);
}

}  // namespace vellumkite::r
