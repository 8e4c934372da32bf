// Byte-level work on one record: the single scan that finds carriage
// returns, double quotes and non-ASCII bytes, and the cut of its line end.
// Records in a stream buffer are found by the structural index; the scan
// serves the rest and the records it flags.
#pragma once

#include <cstddef>
#include <string_view>

namespace vellumkite {

struct RecordScan {
  bool has_carriage_return = false;
  bool has_quote = false;
  bool has_non_ascii = false;
};

RecordScan scan_record(std::string_view record);

/// The record of a line of `size` bytes that ends in a line feed: without
/// it, and without a carriage return just before it.
inline std::string_view record_of_line(const char* line, std::size_t size) {
  std::size_t length = size - 1;
  if (length != 0 && line[length - 1] == '\r') --length;
  return std::string_view(line, length);
}

}  // namespace vellumkite
