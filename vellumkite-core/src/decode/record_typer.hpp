// Types the fields of data records into the columns of a decode: one value
// per column per record, missing values, validity and a strict field count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decode/missing_value_set.hpp"
#include "decode/record_reader.hpp"
#include "decode/split_fields.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

class RecordTyper {
 public:
  static constexpr std::uint64_t kRowsPerPoll = 1024;
  /// The most rows the columns are sized for ahead of need from the
  /// artifact's size: half a gigabyte of float64 values.
  static constexpr std::size_t kMostRowsSizedAhead = std::size_t{1} << 26;

  /// `columns` and `missing_values` must outlive the typer. With a non-null
  /// `row_poll`, it is called whenever the row count reaches a multiple of
  /// kRowsPerPoll; with null, never.
  /// `artifact_bytes`, where the artifact's size is known, lets the columns
  /// be sized once for the whole artifact from the first rows' lengths.
  RecordTyper(std::vector<LogicalComponent>& columns, char delimiter,
              const MissingValueSet& missing_values, const InterruptPoll* row_poll,
              std::optional<std::uint64_t> artifact_bytes = std::nullopt);

  /// Appends one value to every column, or fails. After a failure the
  /// columns may hold part of the record and are to be discarded.
  Status type_record(const Record& record);

  /// Ends the typing: without declared missing values no flag is appended
  /// per field, and the last rows' true flags are written here.
  void finish();

  /// Data records typed so far.
  std::uint64_t row_count() const { return row_count_; }

 private:
  // Finds where the fields of one quote-free record end: at the delimiter
  // bits of the index for a record in place, by a byte search otherwise.
  class FieldCutter {
   public:
    FieldCutter(const Record& record, char delimiter)
        : index_(record.index), origin_(record.index_origin), delimiter_(delimiter) {}
    /// The first delimiter in [p, end), or end.
    const char* next(const char* p, const char* end) const;

   private:
    const StructuralIndex* index_;
    const char* origin_;
    char delimiter_;
  };

  Status type_quote_free(const Record& record);
  template <bool kTracksMissing>
  Status type_quote_free_as(const Record& record);
  Status type_split_fields(const Record& record);
  Status type_field(std::size_t column, std::string_view token, const char* readable_begin);
  template <bool kCutAtDelimiter, bool kRejectMissing>
  const char* type_in_place(std::size_t column, const char* p, const char* end,
                            const char* readable_begin, const FieldCutter* cutter);
  Status finish_row();
  void flag_typed_rows();
  void reserve_ahead();

  std::vector<LogicalComponent>& columns_;
  const char delimiter_;
  const MissingValueSet& missing_values_;
  // Without declared missing values no lookup is made and no flag appended
  // per field; flag_typed_rows() writes them a poll's rows at a time.
  const bool tracks_missing_;
  const InterruptPoll* const row_poll_;
  std::uint64_t row_count_ = 0;
  // What sizes the columns for the whole artifact, once, at the first poll.
  std::optional<std::uint64_t> artifact_bytes_;
  std::uint64_t record_bytes_ = 0;
  FieldList field_list_;
};

}  // namespace vellumkite
