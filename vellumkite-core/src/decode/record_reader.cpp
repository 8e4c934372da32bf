#include "decode/record_reader.hpp"

#include <cstring>
#include <string>

#include "record_scan.hpp"

namespace vellumkite {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Failure record_failure(std::string_view what, std::uint64_t record_number) {
  return Failure::decode(std::string(what) + std::to_string(record_number));
}

// The record checks of a line already stripped of its line end and scanned.
Result<std::optional<Record>> check_record(std::string_view line, const RecordScan& scan,
                                           std::uint64_t number) {
  if (scan.has_carriage_return) return record_failure("bare carriage return at record ", number);
  if (number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    return Failure::decode("artifact has a UTF-8 byte-order mark");
  }
  if (scan.has_non_ascii && !is_valid_utf8(line)) {
    return record_failure("invalid UTF-8 at record ", number);
  }
  return std::optional<Record>(Record{line, scan.has_quote});
}

}  // namespace

Result<std::optional<Record>> RecordReader::read_record() {
  window_ = std::string_view();
  line_buffer_.clear();
  Result<std::size_t> appended = stream_.read_until('\n', line_buffer_);
  if (!appended.ok()) return std::move(appended).failure();
  if (*appended == 0) return std::optional<Record>();
  return check_line(line_buffer_);
}

Result<std::optional<Record>> RecordReader::read_record_in_place() {
  if (window_.empty()) {
    Result<std::string_view> peeked = stream_.peek();
    if (!peeked.ok()) return std::move(peeked).failure();
    if (peeked->empty()) return std::optional<Record>();
    window_ = *peeked;
  }
  const LineScan line = scan_line(window_);
  if (line.complete) {
    // Consuming does not move the buffered bytes; they stay put until the
    // next peek refills, which happens only after this record is typed.
    stream_.consume(line.size);
    window_.remove_prefix(line.size);
    return check_record(line.record, line.scan, ++record_count_);
  }
  // The record straddles a refill: gather it in the line buffer.
  line_buffer_.assign(window_.data(), window_.size());
  stream_.consume(window_.size());
  window_ = std::string_view();
  Result<std::size_t> appended = stream_.read_until('\n', line_buffer_);
  if (!appended.ok()) return std::move(appended).failure();
  return check_line(line_buffer_);
}

Result<std::optional<Record>> RecordReader::check_line(std::string_view line) {
  const std::uint64_t number = ++record_count_;
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return check_record(line, scan_record(line), number);
}

}  // namespace vellumkite
