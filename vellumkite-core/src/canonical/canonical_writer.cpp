/*
 * Empties the writer's full or final buffer into its sink, unless interrupted.
 */
#include "canonical/canonical_writer.hpp"

namespace vellumkite::detail {

Status CanonicalWriter::pass_on_buffer() {
  VK_TRY(poll(interrupt_poll_));
  sink_.consume(buffer_.data(), used_);
  used_ = 0;
  return Status();
}

}  // namespace vellumkite::detail
