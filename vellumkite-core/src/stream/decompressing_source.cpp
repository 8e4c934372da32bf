/*
 * Refills the compressed input buffer, and turns the outcome of decode_into into a byte count or a
 * failure.
 */
#include "stream/decompressing_source.hpp"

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

Result<std::size_t> DecodingSource::read(std::uint8_t* out, std::size_t capacity) {
  if (failure_) return *failure_;
  std::size_t produced = 0;
  Status status = decode_into(out, capacity, produced);
  if (!status.ok()) {
    fail_from_now_on(std::move(status).failure());
    // With 100 bytes decoded before the fault, this call returns 100 and the next one returns the
    // failure.
    if (produced == 0) return *failure_;
  }
  return produced;
}

}  // namespace vellumkite
