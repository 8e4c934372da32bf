#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumkite::text {
namespace {

std::string encode(std::uint32_t code_point) {
  std::string out;
  append_utf8(out, code_point);
  return out;
}

bool is_continuation_byte(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Decodes by the bit layout alone, then asks for the shortest form and no
// surrogate: the reference for the table of ranges.
bool decodes_to_a_code_point(const unsigned char* s, std::size_t size) {
  if (size == 2 && s[0] >= 0xC0 && s[0] <= 0xDF && is_continuation_byte(s[1])) {
    return ((s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu)) >= 0x80;
  }
  // A two-byte sequence and an ASCII byte.
  if (size == 3 && s[0] < 0xE0) return decodes_to_a_code_point(s, 2) && s[2] < 0x80;
  if (size == 3 && s[0] >= 0xE0 && s[0] <= 0xEF && is_continuation_byte(s[1]) &&
      is_continuation_byte(s[2])) {
    const unsigned code_point = (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    return code_point >= 0x800 && !(code_point >= 0xD800 && code_point <= 0xDFFF);
  }
  return false;
}

// Every two- and three-byte string that opens with a byte of 0x80 or above
// is valid exactly when it is made of shortest encodings of code points
// that are no surrogates.
TEST(Utf8, ShortSequencesAreValidExactlyWhenTheyEncodeACodePoint) {
  unsigned char bytes[3];
  for (std::size_t size : {2u, 3u}) {
    const std::uint32_t count = size == 2 ? 0x8000 : 0x800000;
    for (std::uint32_t n = 0; n < count; ++n) {
      const std::uint32_t value = n | count;  // a lead byte of 0x80 and above
      for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
      }
      const std::string_view text(reinterpret_cast<const char*>(bytes), size);
      ASSERT_EQ(is_valid_utf8(text), decodes_to_a_code_point(bytes, size)) << std::hex << value;
    }
  }
  EXPECT_TRUE(is_valid_utf8(encode(0x80) + encode(0x7FF) + encode(0xFFFF) + "a"));
}

// Each code point but the surrogates encodes to valid UTF-8 of the length
// its range gives, opening with a lead the table gives that length.
TEST(Utf8, EveryCodePointEncodesToOneValidSequence) {
  for (std::uint32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    const std::string text = encode(code_point);
    const std::size_t length = code_point < 0x80      ? 1
                               : code_point < 0x800   ? 2
                               : code_point < 0x10000 ? 3
                                                      : 4;
    ASSERT_EQ(text.size(), length) << std::hex << code_point;
    ASSERT_TRUE(is_valid_utf8(text)) << std::hex << code_point;
    if (length > 1) {
      ASSERT_EQ(utf8_lead(static_cast<unsigned char>(text[0])).length, length);
    }
  }
}

TEST(Utf8, FourByteSequencesStopAtU10FFFF) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {encode(0x10000), true},
      {encode(0x10FFFF), true},
      {encode(0x1F600), true},
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xF0\x90\x80", false},
      {"\xF0\x90\x80\x7F", false},
      {"\xF0\x90\xC0\x80", false},
      {"a" + encode(0x10000) + "b", true},
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text.size();
}

// The lead table is what both the record checks and the JSON reader consult.
TEST(Utf8, LeadBytesGiveTheLengthAndTheSecondByteRange) {
  struct Case {
    unsigned char lead;
    std::size_t length;
    unsigned char second_min, second_max;
  };
  const Case cases[] = {{0x80, 0, 0x80, 0xBF}, {0xC1, 0, 0x80, 0xBF}, {0xC2, 2, 0x80, 0xBF},
                        {0xDF, 2, 0x80, 0xBF}, {0xE0, 3, 0xA0, 0xBF}, {0xE1, 3, 0x80, 0xBF},
                        {0xED, 3, 0x80, 0x9F}, {0xEF, 3, 0x80, 0xBF}, {0xF0, 4, 0x90, 0xBF},
                        {0xF3, 4, 0x80, 0xBF}, {0xF4, 4, 0x80, 0x8F}, {0xF5, 0, 0x80, 0xBF},
                        {0xFF, 0, 0x80, 0xBF}};
  for (const Case& c : cases) {
    const Utf8Lead lead = utf8_lead(c.lead);
    EXPECT_EQ(lead.length, c.length) << int(c.lead);
    if (c.length == 0) continue;
    EXPECT_EQ(lead.second_min, c.second_min) << int(c.lead);
    EXPECT_EQ(lead.second_max, c.second_max) << int(c.lead);
  }
}

}  // namespace
}  // namespace vellumkite::text
