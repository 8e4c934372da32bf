/*
 * Builds the text of failures from one constant table of messages. A message id selects a row; the
 * row's text is filled with the caller's values, and its category decides how the failure is
 * constructed. The place helpers append a position to a message already built.
 */
#include "vellumkite/message_catalogue.hpp"

#include <iterator>

namespace vellumkite {

namespace {

#define VK_MESSAGE_ROW(id, category, place, text) \
  {#id, FailureCategory::category, MessagePlace::place, text},
constexpr MessageDescription kCatalogue[] = {VK_MESSAGE_LIST(VK_MESSAGE_ROW)};
#undef VK_MESSAGE_ROW

}  // namespace

const MessageDescription* message_catalogue_begin() { return kCatalogue; }

std::size_t message_catalogue_size() { return std::size(kCatalogue); }

const MessageDescription& describe_message(MessageId id) {
  // The id's numeric value is the index, so rows must stand in the order of the enumerators.
  return kCatalogue[static_cast<std::size_t>(id)];
}

// Values replace placeholders by position; the name between the braces is ignored. With the single
// value "7", "a {x} b {y}" becomes "a 7 b {y}", and surplus values are dropped.
std::string message_text(MessageId id, std::initializer_list<std::string_view> values) {
  const std::string_view text = describe_message(id).text;
  std::string message;
  // An upper bound, since placeholders are counted too, so the appends below need not reallocate.
  std::size_t reserve = text.size();
  for (std::string_view value : values) reserve += value.size();
  message.reserve(reserve);
  const std::string_view* value = values.begin();
  std::size_t done = 0;
  // The search runs over the template, not the result, so braces inside a value stay literal.
  for (std::size_t open = text.find('{'); open != std::string_view::npos && value != values.end();
       open = text.find('{', done)) {
    const std::size_t close = text.find('}', open);
    message.append(text.substr(done, open - done)).append(*value++);
    done = close + 1;
  }
  message.append(text.substr(done));
  return message;
}

Failure message_failure(MessageId id, std::initializer_list<std::string_view> values) {
  const FailureCategory category = describe_message(id).category;
  std::string message = message_text(id, values);
  // I/O failures carry their text inside an IoError.
  if (category == FailureCategory::kIo) return Failure::io(IoError::from_text(std::move(message)));
  return {std::move(message), category, std::nullopt};
}

void append_record_place(std::string& message, std::uint64_t record) {
  message.append(" at record ").append(std::to_string(record));
}

void append_row_column_place(std::string& message, std::uint64_t row, std::string_view column) {
  message.append(" at row ").append(std::to_string(row)).append(", column '");
  // The column name is quoted as it stands, without escaping.
  message.append(column).append(1, '\'');
}

void append_line_column_place(std::string& message, std::uint64_t line, std::uint64_t column) {
  message.append(" at line ").append(std::to_string(line));
  message.append(" column ").append(std::to_string(column));
}

}  // namespace vellumkite
