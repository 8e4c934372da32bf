/*
 * Decodes the part of a JSON string that cannot be taken straight from the window, appending the
 * result to the caller's buffer. A loop copies plain runs whole and handles the byte that ends
 * each one: the closing quote, a backslash, a control byte or the lead of a multi-byte sequence.
 * The helpers share the cursor and move past a byte only once it is accepted, so a fault at a byte
 * finds it still under the cursor. On failure the buffer keeps what was decoded before the fault.
 */
#include "json/json_string_reader.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace vellumkite {

namespace {

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks one multi-byte sequence at its lead byte against the well-formed
// ranges of UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
Status copy_utf8_sequence(JsonCursor& cursor, std::string& out) {
  const unsigned char lead = *cursor.at();
  const text::Utf8Lead allowed = text::utf8_lead(lead);
  if (allowed.length == 0) return cursor.fault_at_byte(MessageId::json_invalid_code_point);
  unsigned char low = allowed.second_min;
  unsigned char high = allowed.second_max;
  out.push_back(static_cast<char>(lead));
  cursor.advance();
  for (std::size_t i = 1; i < allowed.length; ++i) {
    int c;
    VK_TRY(cursor.next_byte(c));
    // The end, a negative value, is tested first, or the range check below would report it as a
    // bad code point.
    if (c < 0) return cursor.fault_after_byte(MessageId::json_eof_in_string);
    if (c < low || c > high) return cursor.fault_at_byte(MessageId::json_invalid_code_point);
    out.push_back(static_cast<char>(c));
    cursor.advance();
    // The lead byte narrows the range of the second byte only; later ones may be any continuation
    // byte.
    low = 0x80;
    high = 0xBF;
  }
  return Status();
}

Status read_hex_unit(JsonCursor& cursor, std::uint32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    int c;
    VK_TRY(cursor.next_byte(c));
    if (c < 0) return cursor.fault_after_byte(MessageId::json_eof_in_string);
    const int digit = hex_value(c);
    if (digit < 0) return cursor.fault_at_byte(MessageId::json_invalid_escape);
    // The first digit is the most significant: 20AC grows as 0x2, 0x20, 0x20A, 0x20AC.
    unit = unit << 4 | static_cast<std::uint32_t>(digit);
    cursor.advance();
  }
  return Status();
}

// Just past "\u". A high surrogate must be followed at once by the escape
// of a low one; together they give one code point beyond U+FFFF.
Status read_unicode_escape(JsonCursor& cursor, std::string& out) {
  std::uint32_t unit;
  VK_TRY(read_hex_unit(cursor, unit));
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return cursor.fault_after_byte(MessageId::json_lone_surrogate);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    for (const char expected : {'\\', 'u'}) {
      int c;
      VK_TRY(cursor.next_byte(c));
      if (c < 0) return cursor.fault_after_byte(MessageId::json_eof_in_string);
      if (c != expected) return cursor.fault_at_byte(MessageId::json_unpaired_surrogate);
      cursor.advance();
    }
    std::uint32_t low;
    VK_TRY(read_hex_unit(cursor, low));
    if (low < 0xDC00 || low > 0xDFFF) {
      return cursor.fault_after_byte(MessageId::json_lone_surrogate);
    }
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  text::append_utf8(out, unit);
  return Status();
}

// Just past a backslash.
Status read_escape(JsonCursor& cursor, std::string& out) {
  int c;
  VK_TRY(cursor.next_byte(c));
  if (c < 0) return cursor.fault_after_byte(MessageId::json_eof_in_string);
  char decoded;
  switch (c) {
    case '"':
    case '\\':
    case '/': decoded = static_cast<char>(c); break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    // The hex digits start after the 'u', so it is passed here, while the one-byte escapes share
    // the advance below.
    case 'u': cursor.advance(); return read_unicode_escape(cursor, out);
    default: return cursor.fault_at_byte(MessageId::json_invalid_escape);
  }
  out.push_back(decoded);
  cursor.advance();
  return Status();
}

}  // namespace

Status decode_json_string_rest(JsonCursor& cursor, std::string& out) {
  for (;;) {
    const unsigned char* const run = cursor.at();
    cursor.move_to(cursor.next_string_stop());
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(cursor.at() - run));
    if (cursor.at() == cursor.end()) {
      // The run is already in the buffer, so the window may change; the next pass takes a new
      // start. A cursor still at the end after a refill means the input is over.
      VK_TRY(cursor.refill());
      if (cursor.at() == cursor.end()) {
        return cursor.fault_after_byte(MessageId::json_eof_in_string);
      }
      continue;
    }
    const unsigned char c = *cursor.at();
    if (c == '"') {
      cursor.advance();
      return Status();
    }
    if (c == '\\') {
      cursor.advance();
      VK_TRY(read_escape(cursor, out));
    } else if (c < 0x20) {
      return cursor.fault_at_byte(MessageId::json_control_character);
    } else {
      VK_TRY(copy_utf8_sequence(cursor, out));
    }
  }
}

}  // namespace vellumkite
