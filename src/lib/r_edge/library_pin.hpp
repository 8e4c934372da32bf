// Keeps this shared library in memory once R has loaded it: lazy vectors
// made by it may outlive the package's namespace, and R would call their
// methods in unmapped code if the library were unloaded. library_pin.cpp
// asks POSIX systems, library_pin_windows.cpp Windows.
#pragma once

namespace vellumkite::r {

void pin_library_in_memory();

}  // namespace vellumkite::r
