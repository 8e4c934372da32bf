#include "vellumkite/record_typer.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "vellumkite/scalar_token.hpp"

namespace vellumkite {

namespace {

Failure wrong_field_count() {
  return Failure::decode("data record has the wrong number of fields");
}

}  // namespace

RecordTyper::RecordTyper(std::vector<LogicalComponent>& columns, char delimiter,
                         const MissingValueSet& missing_values, const InterruptPoll* row_poll)
    : columns_(columns),
      delimiter_(delimiter),
      missing_values_(missing_values),
      tracks_missing_(!missing_values.empty()),
      row_poll_(row_poll) {}

Status RecordTyper::type_record(const Record& record) {
  VK_TRY(record.has_quote ? type_split_fields(record.text) : type_quote_free(record.text));
  return finish_row();
}

// Cuts at each delimiter and types the field at once, with no field list.
Status RecordTyper::type_quote_free(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const std::size_t column_count = columns_.size();
  for (std::size_t column = 0;; ++column) {
    if (column == column_count) return wrong_field_count();
    const void* found = p == end ? nullptr : std::memchr(p, delimiter_, end - p);
    const char* cut = found ? static_cast<const char*>(found) : end;
    Status typed = type_field(column, std::string_view(p, cut - p));
    if (!typed.ok()) {
      // The field count outranks a bad cell, so count what is left first.
      std::size_t field_count = column + 1 + std::count(cut, end, delimiter_);
      return field_count == column_count ? typed : wrong_field_count();
    }
    if (cut == end) return column + 1 == column_count ? Status() : wrong_field_count();
    p = cut + 1;
  }
}

Status RecordTyper::type_split_fields(std::string_view text) {
  VK_TRY(split_fields(text, delimiter_, columns_.size(), field_list_));
  if (field_list_.fields.size() != columns_.size()) return wrong_field_count();
  for (std::size_t column = 0; column < columns_.size(); ++column) {
    VK_TRY(type_field(column, field_list_.fields[column]));
  }
  return Status();
}

Status RecordTyper::type_field(std::size_t column, std::string_view token) {
  LogicalComponent& component = columns_[column];
  const bool present = !tracks_missing_ || !missing_values_.contains(token);
  Status appended = append_token(component, token, present, LeadingPlus::Rejected);
  if (!appended.ok()) {
    Failure failure = std::move(appended).failure();
    failure.message +=
        " at row " + std::to_string(row_count_ + 1) + ", column '" + component.name + "'";
    return failure;
  }
  if (tracks_missing_) component.valid.push_back(present);
  return Status();
}

Status RecordTyper::finish_row() {
  ++row_count_;
  if (row_poll_ != nullptr && row_count_ % kRowsPerPoll == 0) return poll(*row_poll_);
  return Status();
}

}  // namespace vellumkite
