#include "auxiliary/store_file_status.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "vellumkite/failure.hpp"

namespace vellumkite::r {

// lstat: a symbolic link at the end of the path is classified, not followed.
std::string store_file_status(const std::string& path) {
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0) {
    IoError error = IoError::from_errno(errno);
    if (error.kind == IoErrorKind::kNotFound) return "missing";
    return "cannot inspect file: " + error.text;
  }
  if (S_ISREG(entry.st_mode)) return "file";
  if (S_ISDIR(entry.st_mode)) return "directory";
  return "unsupported file type";
}

}  // namespace vellumkite::r
