// Splits an artifact stream into checked records, one per line. Every line
// counts, preamble and header included, so record numbers match the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/structural_index.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

// One line without its line end: valid UTF-8 and free of carriage returns.
struct Record {
  std::string_view text;
  // Noted by the check scan, so that quote-free records can be cut directly.
  bool has_quote = false;
  // Set for a record examined in place: the index of the window it lies
  // in, whose offsets count from `index_origin`, so that its fields can be
  // cut at the delimiter bits. Null otherwise.
  const StructuralIndex* index = nullptr;
  const char* index_origin = nullptr;
};

class RecordReader {
 public:
  explicit RecordReader(ArtifactStream& stream) : stream_(stream) {}

  /// The next record, assembled in the reader's line buffer; nullopt at the
  /// end of the stream. The text stays valid until the next read.
  Result<std::optional<Record>> read_record();
  /// As read_record, but a record lying wholly inside the stream's buffer is
  /// examined there without a copy, and comes with the index of that buffer
  /// (for `delimiter`). For the data loop, where the copy counts.
  Result<std::optional<Record>> read_record_in_place(char delimiter);

  /// Records read so far; the number of the last one returned.
  std::uint64_t record_count() const { return record_count_; }

 private:
  // Counts the line, strips LF or CR LF, and applies the record checks.
  Result<std::optional<Record>> check_line(std::string_view line);

  ArtifactStream& stream_;
  std::string line_buffer_;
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
