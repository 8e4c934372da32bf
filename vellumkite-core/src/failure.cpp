#include "vellumkite/failure.hpp"

#include <cerrno>
#include <cstring>

#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

IoError IoError::from_errno(int code) {
  IoError error;
  error.os_code = code;
  if (code == ENOENT) {
    error.kind = IoErrorKind::kNotFound;
  } else if (code == EACCES || code == EPERM) {
    error.kind = IoErrorKind::kPermissionDenied;
  }
  // strerror is not thread-safe, but the library runs on R's main thread only
  // and copies the text at once.
  error.text = message_text(MessageId::os_error, {std::strerror(code), std::to_string(code)});
  return error;
}

Failure Failure::interrupted() { return message_failure(MessageId::interrupted); }

IoError IoError::from_text(std::string text) {
  IoError error;
  error.text = std::move(text);
  return error;
}

}  // namespace vellumkite
