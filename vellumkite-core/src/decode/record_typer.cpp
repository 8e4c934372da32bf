#include "decode/record_typer.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "decode/append_token.hpp"
#include "decode/column_growth.hpp"
#include "large_block_memory.hpp"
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

// The visit of a column's values, the values first, as reads best where
// the visitor is the body of a loop.
template <typename Visitor>
__attribute__((always_inline)) inline decltype(auto) visit_values(ComponentValues& values,
                                                                  Visitor&& visitor) {
  return std::visit(std::forward<Visitor>(visitor), values);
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
  if constexpr (kCutAtDelimiter) {
    const DelimitedField field{end, delimiter_, cutter};
    return visit_values(values, [&](auto& typed) {
      return type_value<kRejectMissing>(typed, p, end, readable_begin, field);
    });
  } else {
    const WholeField field{end};
    return visit_values(values, [&](auto& typed) {
      return type_value<kRejectMissing>(typed, p, end, readable_begin, field);
    });
  }
}

// One field's value, by its column's type, into `values`: the one grammar
// of the fast path, whatever tells where fields end. `field` says whether a
// scan's stop ends the field, and where a text ends. Returns the field's
// end, or nullptr, having appended nothing, for the general path.
template <bool kRejectMissing, typename Values, typename FieldEnd>
__attribute__((always_inline)) inline const char* RecordTyper::type_value(
    Values& values, const char* p, const char* end, const char* readable_begin,
    const FieldEnd& field) const {
  const auto is_missing = [&](const char* stop) {
    return kRejectMissing &&
           missing_values_.contains(std::string_view(p, static_cast<std::size_t>(stop - p)));
  };
  if constexpr (std::is_same_v<Values, Int64Values>) {
    const text::Int64Scan scan =
        text::scan_int64_wide(p, end, readable_begin, LeadingPlus::kRejected);
    if (!scan.well_formed || !scan.in_range || !field.ends_at(scan.stop)) return nullptr;
    if (is_missing(scan.stop)) return nullptr;
    values.push_back(scan.value());
    return scan.stop;
  } else if constexpr (std::is_same_v<Values, Float64Values>) {
    const text::Float64Scan scan =
        text::scan_float64_wide(p, end, readable_begin, LeadingPlus::kRejected);
    if (!scan.well_formed || !field.ends_at(scan.stop) || is_missing(scan.stop)) return nullptr;
    double value;
    if (!text::convert_exactly(scan, value) &&
        text::convert_scanned_float64(scan, value) != TokenOutcome::kOk) {
      return nullptr;
    }
    values.push_back(value);
    return scan.stop;
  } else if constexpr (std::is_same_v<Values, StringValues>) {
    const char* cut = field.text_end(p);
    if (is_missing(cut)) return nullptr;
    values.push_back(std::string_view(p, cut - p));
    return cut;
  } else {
    // Both words are tested before either is taken, so that the data's
    // mix of true and false costs no mispredicted branch.
    const std::size_t left = static_cast<std::size_t>(end - p);
    const bool is_true = left >= 4 && std::memcmp(p, "true", 4) == 0;
    const bool is_false = left >= 5 && std::memcmp(p, "false", 5) == 0;
    if (!(is_true || is_false)) return nullptr;
    const char* const stop = p + (is_true ? 4 : 5);
    if (!field.ends_at(stop) || is_missing(stop)) return nullptr;
    values.push_back(is_true);
    return stop;
  }
}

Status RecordTyper::type_batch(const RecordBatch& batch) {
  std::size_t cut = cut_batch(batch);
  if (cut != 0) {
    const bool typed =
        tracks_missing_ ? type_cut_columns<true>(batch, cut) : type_cut_columns<false>(batch, cut);
    if (!typed) {
      // Some field failed, but a later column's may fail in an earlier
      // record: the records are typed again one by one, which reports the
      // first failure as a record-by-record decode does.
      truncate_columns(row_count_);
      cut = 0;
    } else {
      VK_TRY(count_rows(cut));
    }
  }
  for (std::size_t line = cut; line < batch.lines.size(); ++line) {
    VK_TRY(type_record(batch.record(batch.lines[line])));
  }
  return Status();
}

// Cuts the batch's records into the field table, column by column, up to the
// first record that has the wrong field count or a quoting fault (left to
// type_record, which reports it); returns the count of records cut.
std::size_t RecordTyper::cut_batch(const RecordBatch& batch) {
  const std::size_t column_count = columns_.size();
  const std::size_t rows = batch.lines.size();
  if (field_begins_.size() < rows * column_count) {
    field_begins_.resize(rows * column_count);
    field_ends_.resize(rows * column_count);
  }
  unescaped_.clear();
  // Collapsed quotes never take more room than the records they come from.
  if (unescaped_.capacity() < static_cast<std::size_t>(batch.window_end - batch.origin)) {
    unescaped_.reserve(static_cast<std::size_t>(batch.window_end - batch.origin));
  }
  delimiter_offsets_.resize(column_count);
  for (std::size_t row = 0; row < rows; ++row) {
    const RecordBatch::Line& line = batch.lines[row];
    const char* const begin = batch.origin + line.begin;
    const char* const end = batch.origin + line.end;
    if (!line.has_quote) {
      // One delimiter more than the columns is enough to know the count wrong.
      const std::size_t found =
          batch.index->delimiters_in(line.begin, line.end, delimiter_offsets_.data(), column_count);
      if (found + 1 != column_count) return row;
      const char* field = begin;
      for (std::size_t column = 0; column + 1 < column_count; ++column) {
        const char* const field_end = batch.origin + delimiter_offsets_[column];
        field_begins_[column * rows + row] = field;
        field_ends_[column * rows + row] = field_end;
        field = field_end + 1;
      }
      field_begins_[(column_count - 1) * rows + row] = field;
      field_ends_[(column_count - 1) * rows + row] = end;
      continue;
    }
    if (!split_fields(batch.text(line), delimiter_, column_count, field_list_).ok() ||
        field_list_.fields.size() != column_count) {
      return row;
    }
    const std::less_equal<const char*> at_or_before;
    for (std::size_t column = 0; column < column_count; ++column) {
      std::string_view field = field_list_.fields[column];
      if (!(at_or_before(begin, field.data()) && at_or_before(field.data(), end))) {
        // Collapsed doubled quotes: kept in the batch's own store, whose
        // capacity never changes within a batch.
        const std::size_t at = unescaped_.size();
        unescaped_.append(field);
        field = std::string_view(unescaped_.data() + at, field.size());
      }
      field_begins_[column * rows + row] = field.data();
      field_ends_[column * rows + row] = field.data() + field.size();
    }
  }
  return rows;
}

// Types the cut records column by column, each column in a loop of its own
// type. False, leaving the columns to be truncated, at the first field of a
// column that fails.
template <bool kTracksMissing>
bool RecordTyper::type_cut_columns(const RecordBatch& batch, std::size_t rows) {
  const std::size_t stride = batch.lines.size();
  const std::less_equal<const char*> at_or_before;
  for (std::size_t column = 0; column < columns_.size(); ++column) {
    LogicalComponent& component = columns_[column];
    const char* const* const begins = field_begins_.data() + column * stride;
    const char* const* const ends = field_ends_.data() + column * stride;
    const bool ok = visit_values(component.values, [&](auto& values) {
      for (std::size_t row = 0; row < rows; ++row) {
        const char* const p = begins[row];
        const char* const field_end = ends[row];
        // A field of collapsed quotes lies in the batch's store, and is read
        // only there.
        const bool in_window = at_or_before(batch.origin, p) && at_or_before(p, batch.window_end);
        const char* const readable_begin = in_window ? batch.origin : unescaped_.data();
        const char* const scan_end = in_window ? batch.window_end : field_end;
        const WholeField field{field_end};
        if (type_value<kTracksMissing>(values, p, scan_end, readable_begin, field) != nullptr) {
          if (kTracksMissing) component.valid.push_back(1);
        } else if (!type_field(column, std::string_view(p, static_cast<std::size_t>(field_end - p)),
                               readable_begin)
                        .ok()) {
          return false;
        }
      }
      return true;
    });
    if (!ok) return false;
    if (!kTracksMissing) component.valid.insert(component.valid.end(), rows, 1);
  }
  return true;
}

void RecordTyper::truncate_columns(std::size_t rows) {
  for (LogicalComponent& column : columns_) {
    std::visit(
        [&](auto& values) {
          if constexpr (std::is_same_v<std::decay_t<decltype(values)>, StringValues>) {
            values.truncate(rows);
          } else {
            values.resize(rows);
          }
        },
        column.values);
    column.valid.resize(rows);
  }
}

Status RecordTyper::count_rows(std::size_t rows) {
  const std::uint64_t before = row_count_;
  row_count_ += rows;
  if (before / kRowsPerPoll == row_count_ / kRowsPerPoll) return Status();
  reserve_ahead();
  return row_poll_ != nullptr ? poll(*row_poll_) : Status();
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

Status RecordTyper::finish_row() {
  if (!tracks_missing_) {
    for (LogicalComponent& column : columns_) column.valid.push_back(1);
  }
  return count_rows(1);
}

// Columns grow by kColumnGrowth once fewer than kRowsAhead rows fit. The
// room reserved is asked for in huge pages: faulting a million rows of
// columns in 4 KiB pages costs a fifth of the decode.
void RecordTyper::reserve_ahead() {
  const auto grow = [](auto& sequence) {
    if (sequence.capacity() - sequence.size() < kRowsAhead) {
      reserve_in_huge_pages(sequence, kColumnGrowth * sequence.capacity() + kRowsAhead);
    }
  };
  for (LogicalComponent& column : columns_) {
    grow(column.valid);
    if (StringValues* strings = std::get_if<StringValues>(&column.values)) {
      const std::size_t count = strings->size();
      const std::size_t bytes = strings->bytes().size();
      const std::size_t bytes_ahead = (bytes / count + 1) * kRowsAhead;
      if (strings->offsets().capacity() - strings->offsets().size() < kRowsAhead ||
          strings->byte_capacity() - bytes < bytes_ahead) {
        strings->reserve_in_huge_pages(kColumnGrowth * strings->offsets().capacity() + kRowsAhead,
                                       kColumnGrowth * strings->byte_capacity() + bytes_ahead);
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
