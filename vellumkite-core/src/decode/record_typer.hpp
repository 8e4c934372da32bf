// Types the fields of data records into the columns of a decode: one value
// per column per record, missing values, validity and a strict field count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

  /// `columns` and `missing_values` must outlive the typer. With a non-null
  /// `row_poll`, it is called whenever the row count reaches a multiple of
  /// kRowsPerPoll; with null, never.
  RecordTyper(std::vector<LogicalComponent>& columns, char delimiter,
              const MissingValueSet& missing_values, const InterruptPoll* row_poll);

  /// The most records worth handing type_batch at once: their field table
  /// stays in the nearer caches.
  static constexpr std::size_t kRowsPerBatch = 256;

  /// Appends one value to every column, or fails. After a failure the
  /// columns may hold part of the record and are to be discarded.
  Status type_record(const Record& record);
  /// As type_record for each record of the batch in turn, with the same
  /// outcome, but cutting all of them first and typing the fields column by
  /// column, in loops of the column's type.
  Status type_batch(const RecordBatch& batch);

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
  template <bool kRejectMissing, typename Values, typename FieldEnd>
  const char* type_value(Values& values, const char* p, const char* end, const char* readable_begin,
                         const FieldEnd& field) const;

  // Where a field ends, for each way of cutting: at the next delimiter of a
  // record, or at a known end (a whole token, or where a batch's cut put it).
  struct DelimitedField {
    const char* end;
    char delimiter;
    const FieldCutter* cutter;
    bool ends_at(const char* stop) const { return stop == end || *stop == delimiter; }
    const char* text_end(const char* p) const { return cutter->next(p, end); }
  };
  struct WholeField {
    const char* end;
    bool ends_at(const char* stop) const { return stop == end; }
    const char* text_end(const char*) const { return end; }
  };

  std::size_t cut_batch(const RecordBatch& batch);
  template <bool kTracksMissing>
  bool type_cut_columns(const RecordBatch& batch, std::size_t rows);
  void truncate_columns(std::size_t rows);
  Status finish_row();
  // Adds typed records to the count, polling and reserving whenever it
  // passes a multiple of kRowsPerPoll.
  Status count_rows(std::size_t rows);
  void reserve_ahead();

  // Room kept ahead in every column: enough for the rows between two polls
  // and a batch that passes one.
  static constexpr std::size_t kRowsAhead = kRowsPerPoll + kRowsPerBatch;

  std::vector<LogicalComponent>& columns_;
  const char delimiter_;
  const MissingValueSet& missing_values_;
  // Without declared missing values no lookup is made and no flag appended
  // per field; finish() fills validity once at the end.
  const bool tracks_missing_;
  const InterruptPoll* const row_poll_;
  std::uint64_t row_count_ = 0;
  FieldList field_list_;
  // The batch's field table, column after column, and what cutting it uses.
  std::vector<const char*> field_begins_;
  std::vector<const char*> field_ends_;
  std::vector<std::uint32_t> delimiter_offsets_;
  std::string unescaped_;
};

}  // namespace vellumkite
