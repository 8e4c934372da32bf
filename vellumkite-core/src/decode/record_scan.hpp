// Byte-level checks of one record: the single scan that finds carriage
// returns, double quotes and non-ASCII bytes, and UTF-8 validation.
#pragma once

#include <string_view>

namespace vellumkite {

struct RecordScan {
  bool has_carriage_return = false;
  bool has_quote = false;
  bool has_non_ascii = false;
};

RecordScan scan_record(std::string_view record);

/// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace vellumkite
