// The failure value that every fallible operation returns instead of throwing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellumkite {

/// Codes 0 to 4. The texts callers see are the host's business: the core
/// gives the code and, for I/O, the kind of the OS error.
enum class FailureCategory : std::uint8_t {
  kUnsupportedDecoder = 0,
  kDecode = 1,
  kDecodedIntegrity = 2,
  kIo = 3,
  kInterrupted = 4,
};

/// The kinds of operating-system error that R-side callers care to tell apart:
/// a missing or forbidden path means the local store needs attention ("cache").
enum class IoErrorKind : std::uint8_t { kNotFound, kPermissionDenied, kOther };

struct IoError {
  IoErrorKind kind = IoErrorKind::kOther;
  int os_code = 0;   ///< errno, or 0 for errors that do not come from the OS
  std::string text;  ///< "No such file or directory (os error 2)"

  /// Builds the error from an errno value, with the system's own description.
  static IoError from_errno(int code);
  /// An error the stream finds itself, with no errno: its kind is Other.
  static IoError from_text(std::string text);
};

struct Failure {
  std::string message;
  FailureCategory category = FailureCategory::kDecode;
  std::optional<IoError> io_error;  ///< present exactly for category kIo

  static Failure unsupported(std::string message) {
    return {std::move(message), FailureCategory::kUnsupportedDecoder, std::nullopt};
  }
  static Failure decode(std::string message) {
    return {std::move(message), FailureCategory::kDecode, std::nullopt};
  }
  static Failure integrity(std::string message) {
    return {std::move(message), FailureCategory::kDecodedIntegrity, std::nullopt};
  }
  static Failure interrupted();
  /// A kIo failure always carries its I/O error and shows its text.
  static Failure io(IoError error) {
    std::string text = error.text;
    return {std::move(text), FailureCategory::kIo, std::move(error)};
  }
};

}  // namespace vellumkite
