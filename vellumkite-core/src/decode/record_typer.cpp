#include "decode/record_typer.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "record_scan.hpp"
#include "token_scan.hpp"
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
      row_poll_(row_poll) {
  sinks_.reserve(columns.size());
  for (LogicalComponent& column : columns) {
    sinks_.push_back({column.logical_type(), &column.values});
  }
}

Status RecordTyper::type_record(const Record& record) {
  VK_TRY(record.has_quote ? type_split_fields(record.text) : type_quote_free(record));
  return finish_row();
}

// Without quotes every delimiter byte ends a field, so the field count is
// known before any field is typed, and each field is typed from its bounds.
Status RecordTyper::type_quote_free(const Record& record) {
  const char* p = record.text.data();
  const char* const end = p + record.text.size();
  const std::uint32_t* delimiters = record.delimiters;
  std::size_t delimiter_count = record.delimiter_count;
  const char* origin = record.delimiter_origin;
  if (delimiters == nullptr) {
    own_delimiters_.clear();
    for (const char* cut = find_byte(p, end, delimiter_); cut != end;
         cut = find_byte(cut + 1, end, delimiter_)) {
      own_delimiters_.push_back(static_cast<std::uint32_t>(cut - p));
    }
    delimiters = own_delimiters_.data();
    delimiter_count = own_delimiters_.size();
    origin = p;
  }
  const std::size_t column_count = columns_.size();
  if (delimiter_count + 1 != column_count) return wrong_field_count();
  for (std::size_t column = 0; column < column_count; ++column) {
    const char* const cut = column + 1 < column_count ? origin + delimiters[column] : end;
    if (tracks_missing_ || !type_in_place(column, p, cut, end)) {
      VK_TRY(type_field(column, std::string_view(p, static_cast<std::size_t>(cut - p))));
    }
    p = cut + 1;
  }
  return Status();
}

// The common case, with no missing values to look up: types the whole
// field [p, end) and says whether it could. On false it has appended
// nothing, and the general path decides (and gives any failure its message).
// Bytes up to `readable_end` may be read, so that digits go in words.
//
// Forced inline: it runs once per field, and the register saves and
// restores of a call cost about a tenth of the typing.
__attribute__((always_inline)) inline bool RecordTyper::type_in_place(std::size_t column,
                                                                      const char* p,
                                                                      const char* end,
                                                                      const char* readable_end) {
  const ColumnSink sink = sinks_[column];
  ComponentValues& values = *sink.values;
  switch (sink.type) {
    case LogicalType::Int64: {
      const token_scan::Int64Scan scan = token_scan::scan_int64(p, end, readable_end, LeadingPlus::Rejected);
      if (!scan.well_formed || !scan.in_range || scan.stop != end) return false;
      std::get_if<Int64Values>(&values)->push_back(scan.value());
      return true;
    }
    case LogicalType::Float64: {
      const token_scan::Float64Scan scan = token_scan::scan_float64(p, end, readable_end, LeadingPlus::Rejected);
      if (!scan.well_formed || scan.stop != end) return false;
      double value;
      if (!token_scan::convert_exactly(scan, value) &&
          token_scan::convert_scanned_float64(scan, p, value) != TokenOutcome::Ok) {
        return false;
      }
      std::get_if<Float64Values>(&values)->push_back(value);
      return true;
    }
    case LogicalType::String:
      std::get_if<StringValues>(&values)->push_back(
          std::string_view(p, static_cast<std::size_t>(end - p)));
      return true;
    case LogicalType::Bool: {
      // Both words are tested before either is taken, so that the data's
      // mix of true and false costs no mispredicted branch.
      const std::size_t size = static_cast<std::size_t>(end - p);
      const bool is_true = size == 4 && std::memcmp(p, "true", 4) == 0;
      const bool is_false = size == 5 && std::memcmp(p, "false", 5) == 0;
      if (!(is_true || is_false)) return false;
      std::get_if<BoolValues>(&values)->push_back(is_true);
      return true;
    }
  }
  return false;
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
  if (!present) {
    append_placeholder(component.values);
  } else if (const char* token_end = token.data() + token.size();
             !type_in_place(column, token.data(), token_end, token_end)) {
    // Only now is the message built, by the same grammar that refused it.
    Failure failure = append_token(component, token, true, LeadingPlus::Rejected).failure();
    failure.message +=
        " at row " + std::to_string(row_count_ + 1) + ", column '" + component.name + "'";
    return failure;
  }
  if (tracks_missing_) component.valid.push_back(present);
  return Status();
}

Status RecordTyper::finish_row() {
  ++row_count_;
  if (row_count_ % kRowsPerPoll != 0) return Status();
  reserve_ahead();
  return row_poll_ != nullptr ? poll(*row_poll_) : Status();
}

// Capacity that is reserved but not yet written costs no memory pages,
// while every reallocation copies and touches the whole column again. So
// columns grow fourfold, ahead of need, rather than double when full.
void RecordTyper::reserve_ahead() {
  constexpr std::size_t kGrowth = 4;
  const auto grow = [](auto& sequence) {
    if (sequence.capacity() - sequence.size() < kRowsPerPoll) {
      sequence.reserve(kGrowth * sequence.capacity() + kRowsPerPoll);
    }
  };
  for (LogicalComponent& column : columns_) {
    if (tracks_missing_) grow(column.valid);
    if (StringValues* strings = std::get_if<StringValues>(&column.values)) {
      const std::size_t count = strings->size();
      const std::size_t bytes = strings->bytes().size();
      const std::size_t bytes_ahead = (bytes / count + 1) * kRowsPerPoll;
      if (strings->offsets().capacity() - strings->offsets().size() < kRowsPerPoll ||
          strings->bytes().capacity() - bytes < bytes_ahead) {
        strings->reserve(kGrowth * strings->offsets().capacity() + kRowsPerPoll,
                         kGrowth * strings->bytes().capacity() + bytes_ahead);
      }
    } else {
      std::visit(
          [&](auto& values) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(values)>, StringValues>) {
              grow(values);
            }
          },
          column.values);
    }
  }
}

}  // namespace vellumkite
