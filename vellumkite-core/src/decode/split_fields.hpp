// Splits one record into fields with double-quote quoting. A line feed
// always ends a record, so a quoted field never spans lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vellumkite/result.hpp"

namespace vellumkite {

// The fields of one record after quote removal. Kept across records, so
// splitting allocates only while records keep growing.
struct FieldList {
  // Borrow the record's bytes, or `unescaped` for fields with doubled quotes.
  std::vector<std::string_view> fields;
  // Collapsed quoted fields. Reserved to the record's size before the first
  // one is written, so the views into it never move.
  std::string unescaped;
};

/// Replaces `out.fields` with the fields of `record`; `column_hint` is the
/// expected field count, used for capacity only.
Status split_fields(std::string_view record, char delimiter, std::size_t column_hint,
                    FieldList& out);

}  // namespace vellumkite
