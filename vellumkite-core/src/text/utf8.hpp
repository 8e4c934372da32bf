// The well-formed ranges of UTF-8: no overlong forms, no surrogates, no code
// point past U+10FFFF. Shared by the record checks and the JSON reader, so
// that both refuse exactly the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumkite::text {

/// What a lead byte allows: the sequence's length in bytes (0 for a byte
/// that cannot lead one) and the range of its second byte; the bytes after
/// the second are 0x80-0xBF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
};

/// For a byte of 0x80 or above.
constexpr Utf8Lead utf8_lead(unsigned char lead) {
  Utf8Lead allowed;
  if (lead >= 0xC2 && lead <= 0xDF) {
    allowed.length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    allowed.length = 3;
    if (lead == 0xE0) allowed.second_min = 0xA0;  // overlong
    if (lead == 0xED) allowed.second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    allowed.length = 4;
    if (lead == 0xF0) allowed.second_min = 0x90;  // overlong
    if (lead == 0xF4) allowed.second_max = 0x8F;  // beyond U+10FFFF
  }
  return allowed;
}

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

/// Appends the shortest encoding of `code_point` (at most U+10FFFF).
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace vellumkite::text
