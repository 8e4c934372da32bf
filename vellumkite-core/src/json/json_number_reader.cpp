#include "json/json_number_reader.hpp"

#include "text/digit_run.hpp"

namespace vellumkite {

namespace {

using text::is_digit;

// Copies the byte at the cursor to the token and moves on; `c` becomes the
// next byte, -1 at the end.
Status take_number_byte(JsonCursor& cursor, std::string& token, int& c) {
  token.push_back(static_cast<char>(*cursor.at()));
  cursor.advance();
  return cursor.next_byte(c);
}

// One or more digits, as a fraction or an exponent needs.
Status take_digits(JsonCursor& cursor, std::string& token, int& c) {
  if (c < 0) return cursor.fault_after_byte(MessageId::json_eof_in_value);
  if (!is_digit(c)) return cursor.fault_at_byte(MessageId::json_invalid_number);
  while (is_digit(c)) VK_TRY(take_number_byte(cursor, token, c));
  return Status();
}

// [-] int [. digits] [(e|E) [sign] digits], where int is 0 or a digit other
// than 0 and the digits after it.
Status take_number_token(JsonCursor& cursor, std::string& token) {
  int c = *cursor.at();
  if (c == '-') VK_TRY(take_number_byte(cursor, token, c));
  if (c < 0) return cursor.fault_after_byte(MessageId::json_eof_in_value);
  if (!is_digit(c)) return cursor.fault_at_byte(MessageId::json_invalid_number);
  if (c == '0') {
    VK_TRY(take_number_byte(cursor, token, c));
    if (is_digit(c)) return cursor.fault_at_byte(MessageId::json_invalid_number);
  } else {
    VK_TRY(take_digits(cursor, token, c));
  }
  if (c == '.') {
    VK_TRY(take_number_byte(cursor, token, c));
    VK_TRY(take_digits(cursor, token, c));
  }
  if (c == 'e' || c == 'E') {
    VK_TRY(take_number_byte(cursor, token, c));
    if (c == '+' || c == '-') VK_TRY(take_number_byte(cursor, token, c));
    VK_TRY(take_digits(cursor, token, c));
  }
  return Status();
}

}  // namespace

Status read_json_number_bytewise(JsonCursor& cursor, JsonTreeBuilder& builder, std::string& token) {
  token.clear();
  VK_TRY(take_number_token(cursor, token));
  // The walk kept to the grammar, so the token is settled and whole.
  const char* stop = nullptr;
  if (add_json_number(token.data(), token.data() + token.size(), false, builder, stop) !=
      JsonNumberOutcome::kAdded) {
    return cursor.fault_after_byte(MessageId::json_number_out_of_range);
  }
  return Status();
}

}  // namespace vellumkite
