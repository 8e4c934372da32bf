/*
 * Stores a failure from decode_into, and returns it at once only when that call produced no bytes.
 */
#include "decoding_source.hpp"

namespace vellumkite {

Result<std::size_t> DecodingSource::read(std::uint8_t* out, std::size_t capacity) {
  if (failure_) return *failure_;
  std::size_t produced = 0;
  Status status = decode_into(out, capacity, produced);
  if (!status.ok()) {
    fail_from_now_on(std::move(status).failure());
    if (produced == 0) return *failure_;
  }
  return produced;
}

}  // namespace vellumkite
