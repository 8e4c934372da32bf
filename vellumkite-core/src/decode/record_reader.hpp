// Splits an artifact stream into checked records, one per line. Every line
// counts, preamble and header included, so record numbers match the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

// One line without its line end: valid UTF-8 and free of carriage returns.
struct Record {
  std::string_view text;
  // Noted by the check scan, so that quote-free records can be cut directly.
  bool has_quote = false;
};

class RecordReader {
 public:
  explicit RecordReader(ArtifactStream& stream) : stream_(stream) {}

  /// The next record, assembled in the reader's line buffer; nullopt at the
  /// end of the stream. The text stays valid until the next read.
  Result<std::optional<Record>> read_record();
  /// As read_record, but a record lying wholly inside the stream's buffer is
  /// examined there without a copy. For the data loop, where the copy counts.
  Result<std::optional<Record>> read_record_in_place();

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
  std::uint64_t record_count_ = 0;
};

}  // namespace vellumkite
