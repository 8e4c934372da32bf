#include "decode/record_typer.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "column_storage.hpp"
#include "decode/append_token.hpp"
#include "text/byte_search.hpp"
#include "text/number_scan.hpp"
#include "text/wide_number_scan.hpp"
#include "vellumkite/message_catalogue.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {

namespace {

Failure wrong_field_count() { return message_failure(MessageId::wrong_field_count); }

// The first byte the number scans may read for the fields of `record`: a
// record in place lies in the index's window, all of it still in the
// stream's buffer; a record gathered apart, from its own start.
const char* readable_begin_of(const Record& record) {
  return record.index_origin != nullptr ? record.index_origin : record.text.data();
}

}  // namespace

RecordTyper::RecordTyper(std::vector<LogicalComponent>& columns, char delimiter,
                         const MissingValueSet& missing_values, const InterruptPoll* row_poll,
                         std::optional<std::uint64_t> artifact_bytes)
    : columns_(columns),
      delimiter_(delimiter),
      missing_values_(missing_values),
      tracks_missing_(!missing_values.empty()),
      row_poll_(row_poll),
      artifact_bytes_(artifact_bytes) {}

Status RecordTyper::type_record(const Record& record) {
  record_bytes_ += record.text.size() + 1;
  VK_TRY(record.has_quote ? type_split_fields(record) : type_quote_free(record));
  return finish_row();
}

inline const char* RecordTyper::FieldCutter::next(const char* p, const char* end) const {
  if (index_ == nullptr) return text::find_byte(p, end, delimiter_);
  return origin_ + index_->next_delimiter(static_cast<std::size_t>(p - origin_),
                                          static_cast<std::size_t>(end - origin_));
}

// Cuts at each delimiter and types the field at once, with no field list.
Status RecordTyper::type_quote_free(const Record& record) {
  return tracks_missing_ ? type_quote_free_as<true>(record) : type_quote_free_as<false>(record);
}

// With missing values declared, a field is still typed in place, and looked
// up in the set only once its end is known: most fields are then rejected
// on their length alone. A field that is a missing value, or that the fast
// path cannot type, goes through type_field, which decides it as before.
template <bool kTracksMissing>
Status RecordTyper::type_quote_free_as(const Record& record) {
  const FieldCutter cutter(record, delimiter_);
  const char* p = record.text.data();
  const char* const end = p + record.text.size();
  const char* const readable_begin = readable_begin_of(record);
  const std::size_t column_count = columns_.size();
  for (std::size_t column = 0;; ++column) {
    if (column == column_count) return wrong_field_count();
    const char* cut = type_in_place<true, kTracksMissing>(column, p, end, readable_begin, &cutter);
    if (cut == nullptr) {
      cut = cutter.next(p, end);
      Status typed = type_field(column, std::string_view(p, cut - p), readable_begin);
      if (!typed.ok()) {
        // The field count outranks a bad cell, so count what is left first.
        std::size_t field_count = column + 1 + std::count(cut, end, delimiter_);
        return field_count == column_count ? typed : wrong_field_count();
      }
    } else if (kTracksMissing) {
      columns_[column].valid.push_back(1);
    }
    if (cut == end) return column + 1 == column_count ? Status() : wrong_field_count();
    p = cut + 1;
  }
}

// The common case: a field that is not a missing value. Cutting at the
// delimiter, the token scanner finds the end of a number, so its digits
// are read once, and `cutter` the end of a text; otherwise [p, end) is one
// whole field. Any byte in [readable_begin, end) may be read, those before
// p too. With kRejectMissing, a field found to be a declared missing
// value is left to the general path. Returns the field's end after
// appending its value, or nullptr, having appended nothing, when the field
// needs the general path (which also gives any failure its message).
//
// Forced inline: it runs once per field, and the register saves and
// restores of a call cost about a tenth of the typing.
template <bool kCutAtDelimiter, bool kRejectMissing>
__attribute__((always_inline)) inline const char* RecordTyper::type_in_place(
    std::size_t column, const char* p, const char* end, const char* readable_begin,
    const FieldCutter* cutter) {
  ComponentValues& values = columns_[column].values;
  const auto ends_field = [&](const char* stop) {
    return stop == end || (kCutAtDelimiter && *stop == delimiter_);
  };
  const auto is_missing = [&](const char* stop) {
    return kRejectMissing &&
           missing_values_.contains(std::string_view(p, static_cast<std::size_t>(stop - p)));
  };
  switch (static_cast<LogicalType>(values.index())) {
    case LogicalType::kInt64: {
      const text::Int64Scan scan =
          text::scan_int64_wide(p, end, readable_begin, LeadingPlus::kRejected);
      if (!scan.well_formed || !scan.in_range || !ends_field(scan.stop)) return nullptr;
      if (is_missing(scan.stop)) return nullptr;
      std::get_if<Int64Values>(&values)->push_back(scan.value());
      return scan.stop;
    }
    case LogicalType::kFloat64: {
      const text::Float64Scan scan =
          text::scan_float64_wide(p, end, readable_begin, LeadingPlus::kRejected);
      if (!scan.well_formed || !ends_field(scan.stop) || is_missing(scan.stop)) return nullptr;
      double value;
      if (!text::convert_exactly(scan, value) &&
          text::convert_scanned_float64(scan, value) != TokenOutcome::kOk) {
        return nullptr;
      }
      std::get_if<Float64Values>(&values)->push_back(value);
      return scan.stop;
    }
    case LogicalType::kString: {
      const char* cut = kCutAtDelimiter ? cutter->next(p, end) : end;
      if (is_missing(cut)) return nullptr;
      std::get_if<StringValues>(&values)->push_back(std::string_view(p, cut - p));
      return cut;
    }
    case LogicalType::kBool: {
      // Both words are tested before either is taken, so that the data's
      // mix of true and false costs no mispredicted branch.
      const std::size_t left = static_cast<std::size_t>(end - p);
      const bool is_true = left >= 4 && std::memcmp(p, "true", 4) == 0;
      const bool is_false = left >= 5 && std::memcmp(p, "false", 5) == 0;
      if (!(is_true || is_false)) return nullptr;
      const char* const stop = p + (is_true ? 4 : 5);
      if (!ends_field(stop) || is_missing(stop)) return nullptr;
      std::get_if<BoolValues>(&values)->push_back(is_true);
      return stop;
    }
  }
  return nullptr;
}

Status RecordTyper::type_split_fields(const Record& record) {
  VK_TRY(split_fields(record.text, delimiter_, columns_.size(), field_list_));
  if (field_list_.fields.size() != columns_.size()) return wrong_field_count();
  const char* const readable_begin = readable_begin_of(record);
  const std::less_equal<const char*> at_or_before;
  for (std::size_t column = 0; column < columns_.size(); ++column) {
    const std::string_view field = field_list_.fields[column];
    // A field with doubled quotes lies in the list's own buffer instead.
    const bool in_record = at_or_before(record.text.data(), field.data()) &&
                           at_or_before(field.data(), record.text.data() + record.text.size());
    VK_TRY(type_field(column, field, in_record ? readable_begin : field.data()));
  }
  return Status();
}

Status RecordTyper::type_field(std::size_t column, std::string_view token,
                               const char* readable_begin) {
  LogicalComponent& component = columns_[column];
  const bool present = !tracks_missing_ || !missing_values_.contains(token);
  if (!present) {
    append_placeholder(component.values);
  } else if (type_in_place<false, false>(column, token.data(), token.data() + token.size(),
                                         readable_begin, nullptr) == nullptr) {
    // Only now is the message built, by the same grammar that refused it.
    Failure failure = append_token(component, token, true, LeadingPlus::kRejected).failure();
    append_row_column_place(failure.message, row_count_ + 1, component.name);
    return failure;
  }
  if (tracks_missing_) component.valid.push_back(present);
  return Status();
}

void RecordTyper::finish() { flag_typed_rows(); }

Status RecordTyper::finish_row() {
  ++row_count_;
  if (row_count_ % kRowsPerPoll != 0) return Status();
  flag_typed_rows();
  reserve_ahead();
  return row_poll_ != nullptr ? poll(*row_poll_) : Status();
}

// Without declared missing values every row is valid, and the flags of the
// rows typed since the last poll are written together, into memory still
// in the cache, rather than in one pass over all of them at the end.
void RecordTyper::flag_typed_rows() {
  if (tracks_missing_) return;
  for (LogicalComponent& column : columns_) column.valid.resize(row_count_, 1);
}

// Room is kept for the rows up to the next poll, and more: faulting a
// million rows of columns in 4 KiB pages costs a fifth of the decode.
// Where the artifact's size is known, the first poll sizes the columns for
// all of it at once, from the bytes the rows so far took, and a sixteenth
// more: one allocation a column, mostly in huge pages, and no copy as they
// grow. A guess short of the rows only leaves the usual growth to follow;
// one past them, of a size that lies, reserves at most kMostRowsSizedAhead.
void RecordTyper::reserve_ahead() {
  std::size_t rows_ahead = kRowsPerPoll;
  if (artifact_bytes_ && record_bytes_ != 0) {
    const double rows = static_cast<double>(*artifact_bytes_) * static_cast<double>(row_count_) /
                        static_cast<double>(record_bytes_);
    const double ahead = std::min(rows * (1.0 + 1.0 / 16) - static_cast<double>(row_count_),
                                  static_cast<double>(kMostRowsSizedAhead));
    if (ahead > static_cast<double>(rows_ahead)) rows_ahead = static_cast<std::size_t>(ahead);
    artifact_bytes_.reset();
  }
  for (LogicalComponent& column : columns_) {
    keep_room(column.valid, rows_ahead);
    if (StringValues* strings = std::get_if<StringValues>(&column.values)) {
      const std::size_t bytes_per_value = strings->bytes().size() / strings->size() + 1;
      keep_room(*strings, rows_ahead, bytes_per_value * rows_ahead);
    } else {
      std::visit(
          [&](auto& values) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(values)>, StringValues>) {
              keep_room(values, rows_ahead);
            }
          },
          column.values);
    }
  }
}

}  // namespace vellumkite
