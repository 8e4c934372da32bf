// JSON strings: their plain runs, escapes and surrogate pairs, and the
// checks of their UTF-8, for values and keys alike.
#pragma once

#include <string>
#include <string_view>

#include "json/json_cursor.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// Appends the decoded rest of a string to `out`, at the byte that ended
/// its first plain run, and moves past the closing quote.
Status decode_json_string_rest(JsonCursor& cursor, std::string& out);

/// Just past the opening quote: reads the string up to and past its
/// closing quote and sets `text` to its decoded bytes, valid until the next
/// read. Most strings are plain and end within the window; their text is
/// the window's own bytes, and `scratch` holds the others.
__attribute__((always_inline)) inline Status read_json_string(JsonCursor& cursor,
                                                              std::string& scratch,
                                                              std::string_view& text) {
  const unsigned char* const start = cursor.at();
  cursor.move_to(cursor.next_string_stop());
  const std::size_t plain = static_cast<std::size_t>(cursor.at() - start);
  if (cursor.at() != cursor.end() && *cursor.at() == '"') {
    cursor.advance();
    text = std::string_view(reinterpret_cast<const char*>(start), plain);
    return Status();
  }
  scratch.assign(reinterpret_cast<const char*>(start), plain);
  VK_TRY(decode_json_string_rest(cursor, scratch));
  text = scratch;
  return Status();
}

}  // namespace vellumkite
