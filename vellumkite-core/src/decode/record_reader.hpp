// Splits an artifact stream into checked records, one per line. Every line
// counts, preamble and header included, so record numbers match the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/line_buffer.hpp"
#include "decode/structural_index.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

// One line without its line end: valid UTF-8 and free of carriage returns.
struct Record {
  std::string_view text;
  // Noted by the check scan, so that quote-free records can be cut directly.
  bool has_quote = false;
  // Set for a record examined in place by a reader with a delimiter: the
  // index of the window it lies in, whose offsets count from
  // `index_origin`, so that its fields can be cut at the delimiter bits.
  // Null otherwise.
  const StructuralIndex* index = nullptr;
  const char* index_origin = nullptr;
};

class RecordReader {
 public:
  /// R's longest string: no record may be longer, whatever it holds.
  static constexpr std::size_t kMaxRecordBytes = 2147483647;
  /// How much a record gathered across refills grows between interrupt polls.
  static constexpr std::size_t kGrowthPerPoll = std::size_t{1} << 20;

  /// Records read in place are indexed for `field_delimiter`; a reader
  /// whose caller cuts fields its own way passes none, and no delimiter
  /// mask is made. With a non-null `growth_poll`, a record that grows across
  /// buffer refills calls it after every kGrowthPerPoll bytes, so that a
  /// stream without line feeds (a device, a decompression bomb) can still be
  /// stopped. `max_record_bytes` is kMaxRecordBytes except in tests.
  RecordReader(ArtifactStream& stream, std::optional<char> field_delimiter,
               const InterruptPoll* growth_poll = nullptr,
               std::size_t max_record_bytes = kMaxRecordBytes)
      : stream_(stream),
        field_delimiter_(field_delimiter),
        growth_poll_(growth_poll),
        max_record_bytes_(max_record_bytes),
        // The longest line a record may need: its text, a CR, the LF, and
        // the one byte more that shows a line is too long.
        line_buffer_(max_record_bytes + 3) {}

  /// The next record, assembled in the reader's line buffer; nullopt at the
  /// end of the stream. The text stays valid until the next read.
  Result<std::optional<Record>> read_record();
  /// As read_record, but a record lying wholly inside the stream's buffer is
  /// examined there without a copy, and comes with the index of that buffer
  /// when the reader has a delimiter. For the data loop, where the copy
  /// counts.
  Result<std::optional<Record>> read_record_in_place();

  /// Records read so far; the number of the last one returned.
  std::uint64_t record_count() const { return record_count_; }

 private:
  // Appends to the line buffer up to and including the next line feed, or to
  // the end of the stream; fails once the record cannot fit the limit.
  Status gather_line();
  // Counts the line, strips LF or CR LF, and applies the record checks.
  Result<std::optional<Record>> check_line(std::string_view line);

  ArtifactStream& stream_;
  const std::optional<char> field_delimiter_;
  const InterruptPoll* const growth_poll_;
  const std::size_t max_record_bytes_;
  LineBuffer line_buffer_;
  // Bytes peeked from the stream and not yet handed out. Every record handed
  // out is consumed at once, so this is always the stream's unread front.
  std::string_view window_;
  // The structure of the whole window as peeked, from `window_origin_`, and
  // the first of its line feeds not yet handed out.
  StructuralIndex index_;
  const char* window_origin_ = nullptr;
  std::size_t next_line_feed_ = 0;
  std::uint64_t record_count_ = 0;
};

}  // namespace vellumkite
