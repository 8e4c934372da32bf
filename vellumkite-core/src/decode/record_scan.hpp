// Byte-level work on one record: the single scan that finds carriage
// returns, double quotes and non-ASCII bytes, UTF-8 validation, and the
// byte search that cuts fields.
#pragma once

#include <cstring>
#include <string_view>

namespace vellumkite {

struct RecordScan {
  bool has_carriage_return = false;
  bool has_quote = false;
  bool has_non_ascii = false;
};

RecordScan scan_record(std::string_view record);

// The first line of a window: the bytes up to the first line feed, their
// record (without LF or CR LF) and its scan.
struct LineScan {
  bool complete = false;  // a line feed was found
  std::size_t size = 0;   // with the line feed
  std::string_view record;
  RecordScan scan;
};

/// As finding the first line feed in `window` and then scanning the record
/// before it, in one pass over the bytes. Without a line feed, only
/// `complete` (false) is set.
LineScan scan_line(std::string_view window);

/// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

/// The first `byte` in [begin, end), or end.
inline const char* find_byte(const char* begin, const char* end, char byte) {
  const void* found = begin == end ? nullptr : std::memchr(begin, byte, end - begin);
  return found ? static_cast<const char*>(found) : end;
}

}  // namespace vellumkite
