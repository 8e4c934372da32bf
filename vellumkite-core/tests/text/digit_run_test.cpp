#include "text/digit_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumkite::text {
namespace {

TEST(DigitRun, IsDigitTakesExactlyTheTenDigits) {
  for (int c = -1; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9';
    EXPECT_EQ(is_digit(c), digit) << c;
    if (c >= 0) {
      EXPECT_EQ(digit_value(static_cast<char>(c)) <= 9, digit) << c;
    }
  }
}

TEST(DigitRun, DigitsValueReadsTheLeadingDigitsOfAWord) {
  const std::string digits = "90817263";
  for (unsigned count = 1; count <= 8; ++count) {
    std::string word = digits.substr(0, count) + std::string(8 - count, 'x');
    EXPECT_EQ(digits_value(load_word(word.data()), count), std::stoull(digits.substr(0, count)))
        << count;
  }
}

// The word-at-a-time run must stop where a byte-by-byte one stops, whatever
// follows the digits (bytes next to '0' and '9', and those a carry of the
// word test could turn into a digit) and however many remain after them.
TEST(DigitRun, ReadDigitsAgreesWithOneDigitAtATime) {
  for (std::size_t count = 0; count <= 24; ++count) {
    for (char after : {'/', ':', '?', 'j', '\x80', '\xFF', '\xF9', '\0'}) {
      for (std::size_t tail : {0u, 1u, 7u, 8u}) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('1' + i % 9));
        const std::size_t digits_end = text.size();
        if (tail != 0) text += after + std::string(tail - 1, '5');
        std::uint64_t expected = 42;
        for (std::size_t i = 0; i < digits_end; ++i) expected = expected * 10 + (text[i] - '0');
        const char* p = text.data();
        std::uint64_t value = 42;
        ASSERT_EQ(read_digits(p, text.data() + text.size(), value), digits_end)
            << text << " after " << int(after);
        EXPECT_EQ(p, text.data() + digits_end);
        EXPECT_EQ(value, expected) << text;
      }
    }
  }
}

}  // namespace
}  // namespace vellumkite::text
