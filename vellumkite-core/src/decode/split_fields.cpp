/*
 * Cuts one record into fields at the delimiter, strips enclosing double quotes and turns each
 * doubled quote into one. The resulting fields are views into the record, or into `out.unescaped`
 * where a doubled quote had to be collapsed, so both must stay unchanged while the fields are in
 * use. The first malformed field ends the split with a failure and leaves the earlier fields in
 * the list.
 */
#include "decode/split_fields.hpp"

#include <cstring>

#include "text/byte_search.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

// Copies quoted content into `unescaped`, each doubled quote as one.
std::string_view collapse_doubled_quotes(std::string_view content, std::size_t record_size,
                                         std::string& unescaped) {
  // Collapsing only shortens a field, so all the collapsed fields of one record together fit in
  // `record_size` bytes and later calls for the same record need no more room.
  if (unescaped.capacity() < record_size) unescaped.reserve(record_size);
  const std::size_t start = unescaped.size();
  for (std::size_t i = 0; i < content.size(); ++i) {
    unescaped.push_back(content[i]);
    // Skips the second quote of a pair. The caller has made sure that quotes inside the content
    // come in pairs, so a""b becomes a"b.
    if (content[i] == '"') ++i;
  }
  return std::string_view(unescaped.data() + start, unescaped.size() - start);
}

}  // namespace

Status split_fields(std::string_view record, char delimiter, std::size_t column_hint,
                    FieldList& out) {
  out.fields.clear();
  out.unescaped.clear();
  out.fields.reserve(column_hint);
  const char* p = record.data();
  const char* const end = p + record.size();
  for (;;) {
    // Reached for an empty record, which gives one empty field, and after a trailing delimiter:
    // "a," gives "a" and an empty field.
    if (p == end) {
      out.fields.emplace_back(p, 0);
      return Status();
    }
    if (*p == '"') {
      const char* scan = p + 1;
      bool has_doubled_quote = false;
      const char* closing;
      for (;;) {
        closing = text::find_byte(scan, end, '"');
        if (closing == end) return message_failure(MessageId::unterminated_quoted_field);
        // The end is tested first, so that closing[1] is never read past the record.
        if (closing + 1 == end || closing[1] != '"') break;
        has_doubled_quote = true;
        scan = closing + 2;
      }
      if (closing + 1 != end && closing[1] != delimiter) {
        return message_failure(MessageId::closing_quote_suffix);
      }
      std::string_view content(p + 1, static_cast<std::size_t>(closing - p - 1));
      out.fields.push_back(has_doubled_quote
                               ? collapse_doubled_quotes(content, record.size(), out.unescaped)
                               : content);
      // Must return before the step below, which would put `p` one past `end` and miss the test at
      // the top of the loop.
      if (closing + 1 == end) return Status();
      p = closing + 2;
      continue;
    }
    const char* cut = text::find_byte(p, end, delimiter);
    // A quote may open a field only as its first byte; a"b is refused rather than taken literally.
    if (text::find_byte(p, cut, '"') != cut)
      return message_failure(MessageId::quote_in_unquoted_field);
    out.fields.emplace_back(p, static_cast<std::size_t>(cut - p));
    if (cut == end) return Status();
    p = cut + 1;
  }
}

}  // namespace vellumkite
