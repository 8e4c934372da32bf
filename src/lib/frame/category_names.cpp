#include "frame/category_names.hpp"

namespace vellumkite::r {

std::string_view category_name(const Failure& failure) {
  switch (failure.category) {
    case FailureCategory::kUnsupportedDecoder: return "unsupported-decoder";
    case FailureCategory::kDecode: return "decode";
    case FailureCategory::kDecodedIntegrity: return "decoded-integrity";
    case FailureCategory::kInterrupted: return "interrupted";
    case FailureCategory::kIo: break;
  }
  // A missing or forbidden path means the caller's store needs attention
  // ("cache"); any other I/O error is a decode failure of the artifact.
  const bool store_fault =
      failure.io_error && (failure.io_error->kind == IoErrorKind::kNotFound ||
                           failure.io_error->kind == IoErrorKind::kPermissionDenied);
  return store_fault ? "cache" : "decode";
}

}  // namespace vellumkite::r
