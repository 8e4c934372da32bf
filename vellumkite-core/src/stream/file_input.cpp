#include "file_input.hpp"

namespace vellumkite {

Result<bool> FileInput::ensure() {
  if (begin_ < end_) return true;
  // Once read() has said "end" the file is not asked again.
  if (at_end_) return false;
  Result<std::size_t> got = file_.read(buffer_.data(), buffer_.size());
  if (!got.ok()) return std::move(got).failure();
  begin_ = 0;
  end_ = *got;
  at_end_ = end_ == 0;
  return !at_end_;
}

}  // namespace vellumkite
