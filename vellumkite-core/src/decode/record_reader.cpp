#include "decode/record_reader.hpp"

#include <cstring>
#include <string>

#include "decode/record_scan.hpp"
#include "text/byte_search.hpp"
#include "text/utf8.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Failure record_failure(Failure failure, std::uint64_t record_number) {
  append_record_place(failure.message, record_number);
  return failure;
}

Failure too_long(std::size_t max_record_bytes, std::uint64_t number) {
  return record_failure(
      message_failure(MessageId::record_too_long, {std::to_string(max_record_bytes)}), number);
}

// The record checks of a line already stripped of its line end and scanned;
// its length is judged first.
Result<std::optional<Record>> check_record(const Record& record, const RecordScan& scan,
                                           std::uint64_t number, std::size_t max_record_bytes) {
  if (record.text.size() > max_record_bytes) return too_long(max_record_bytes, number);
  if (scan.has_carriage_return)
    return record_failure(message_failure(MessageId::bare_carriage_return), number);
  if (number == 1 && record.text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    return message_failure(MessageId::byte_order_mark);
  }
  if (scan.has_non_ascii && !text::is_valid_utf8(record.text)) {
    return record_failure(message_failure(MessageId::invalid_utf8), number);
  }
  Record checked = record;
  checked.has_quote = scan.has_quote;
  return std::optional<Record>(checked);
}

}  // namespace

Result<std::optional<Record>> RecordReader::read_record() {
  window_ = std::string_view();
  line_buffer_.clear();
  VK_TRY(gather_line());
  if (line_buffer_.size() == 0) return std::optional<Record>();
  return check_line(line_buffer_.view());
}

Result<std::optional<Record>> RecordReader::read_record_in_place() {
  if (window_.empty()) {
    Result<std::string_view> peeked = stream_.peek();
    if (!peeked.ok()) return std::move(peeked).failure();
    if (peeked->empty()) return std::optional<Record>();
    window_ = *peeked;
    window_origin_ = window_.data();
    index_.build(window_, field_delimiter_);
    next_line_feed_ = 0;
  }
  const Offsets line_feeds = index_.line_feeds();
  if (next_line_feed_ < line_feeds.size) {
    const std::size_t start = static_cast<std::size_t>(window_.data() - window_origin_);
    const std::uint32_t line_feed = line_feeds[next_line_feed_++];
    const std::size_t size = line_feed - start + 1;
    Record record{record_of_line(window_.data(), size)};
    // Most records hold none of the bytes the checks look at, and the index
    // says so without a scan.
    const RecordScan scan = index_.has_special_byte(start, start + record.text.size())
                                ? scan_record(record.text)
                                : RecordScan{};
    if (field_delimiter_) {
      record.index = &index_;
      record.index_origin = window_origin_;
    }
    // Consuming does not move the buffered bytes; they stay put until the
    // next peek refills, which happens only after this record is typed.
    stream_.consume(size);
    window_.remove_prefix(size);
    return check_record(record, scan, ++record_count_, max_record_bytes_);
  }
  // The record straddles a refill: gather it in the line buffer.
  line_buffer_.clear();
  line_buffer_.append(window_.data(), window_.size());
  stream_.consume(window_.size());
  window_ = std::string_view();
  VK_TRY(gather_line());
  return check_line(line_buffer_.view());
}

Status RecordReader::gather_line() {
  // A carriage return may still precede the line feed that ends the record.
  const std::size_t longest_line = max_record_bytes_ + 1;
  std::size_t next_poll = line_buffer_.size() + kGrowthPerPoll;
  for (;;) {
    if (line_buffer_.size() > longest_line) return too_long(max_record_bytes_, record_count_ + 1);
    if (growth_poll_ != nullptr && line_buffer_.size() >= next_poll) {
      VK_TRY(poll(*growth_poll_));
      next_poll = line_buffer_.size() + kGrowthPerPoll;
    }
    Result<std::string_view> available = stream_.peek();
    if (!available.ok()) return std::move(available).failure();
    if (available->empty()) return Status();
    const char* end = available->data() + available->size();
    const char* line_feed = text::find_byte(available->data(), end, '\n');
    const bool found = line_feed != end;
    // Never gather more than can still fit: the bytes past the limit are
    // what shows the record is too long, not something to keep.
    std::size_t taken = static_cast<std::size_t>(line_feed - available->data()) + found;
    const std::size_t room = longest_line + 1 - line_buffer_.size();
    if (!found && taken > room) taken = room;
    line_buffer_.append(available->data(), taken);
    stream_.consume(taken);
    if (found) return Status();
  }
}

Result<std::optional<Record>> RecordReader::check_line(std::string_view line) {
  const std::uint64_t number = ++record_count_;
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  if (line.size() > max_record_bytes_) return too_long(max_record_bytes_, number);
  return check_record(Record{line}, scan_record(line), number, max_record_bytes_);
}

}  // namespace vellumkite
