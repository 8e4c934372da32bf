#include "vellumkite/failure.hpp"

#include <cerrno>
#include <cstring>

namespace vellumkite {

IoError IoError::from_errno(int code) {
  IoError error;
  error.os_code = code;
  if (code == ENOENT) {
    error.kind = IoErrorKind::NotFound;
  } else if (code == EACCES || code == EPERM) {
    error.kind = IoErrorKind::PermissionDenied;
  }
  // strerror is not thread-safe, but the library runs on R's main thread only
  // and copies the text at once.
  error.text = std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
  return error;
}

IoError IoError::from_text(std::string text) {
  IoError error;
  error.text = std::move(text);
  return error;
}

std::string_view category_name(const Failure& failure) {
  switch (failure.category) {
    case FailureCategory::UnsupportedDecoder:
      return "unsupported-decoder";
    case FailureCategory::Decode:
      return "decode";
    case FailureCategory::DecodedIntegrity:
      return "decoded-integrity";
    case FailureCategory::Io:
      if (failure.io_error && (failure.io_error->kind == IoErrorKind::NotFound ||
                               failure.io_error->kind == IoErrorKind::PermissionDenied)) {
        return "cache";
      }
      return "decode";
    case FailureCategory::Interrupted:
      return "interrupted";
  }
  return "decode";
}

}  // namespace vellumkite
