/*
 * Builds failures whose message ends in a line and column worked out from the cursor's offsets.
 */
#include "json/json_cursor.hpp"

namespace vellumkite {

namespace {

Failure fault(MessageId description, std::uint64_t line, std::uint64_t column) {
  Failure failure = message_failure(description);
  append_line_column_place(failure.message, line, column);
  return failure;
}

}  // namespace

// Dereferences `p_`, so at() must not be end() here.
Failure JsonCursor::fault_at_byte(MessageId description) const {
  if (*p_ == '\n') return fault(description, line_ + 1, 0);
  return fault(description, line_, position() - line_start_ + 1);
}

Failure JsonCursor::fault_after_byte(MessageId description) const {
  // With position() 12 and `line_start_` 10 this gives column 2, where fault_at_byte gives 3.
  return fault(description, line_, position() - line_start_);
}

}  // namespace vellumkite
