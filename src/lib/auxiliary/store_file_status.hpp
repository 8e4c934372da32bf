// What a path of the package's store currently is, asked of the system
// without following a link at its end: store_file_status.cpp for POSIX
// systems, store_file_status_windows.cpp for Windows.
#pragma once

#include <string>

namespace vellumkite::r {

/// "file", "directory", "missing", "unsupported file type", or
/// "cannot inspect file: " and the system's text for the error.
std::string store_file_status(const std::string& path);

}  // namespace vellumkite::r
