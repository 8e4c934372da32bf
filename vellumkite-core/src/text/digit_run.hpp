// Runs of ASCII decimal digits: telling a digit, and reading the value of up
// to eight digits in one word with no loop over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_search.hpp"

namespace vellumkite::text {

/// Takes char, unsigned char or a byte read as int (where -1 is the end).
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

/// The digit's value; 10 or more for any byte that is no digit.
inline unsigned digit_value(char c) { return static_cast<unsigned char>(c - '0'); }

/// The value of the `count` (1 to 8) ASCII digits that open `word`.
inline std::uint64_t digits_value(std::uint64_t word, unsigned count) {
  // The digits move to the top bytes; the zeros below them lead.
  std::uint64_t digits = (word - 0x3030303030303030ULL) << (8 * (8 - count));
  digits = (digits * 10) + (digits >> 8);
  digits = (((digits & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
           32;
  return static_cast<std::uint32_t>(digits);
}

/// Reads the run of ASCII digits at p into `value` (value * 10^n + digits,
/// wrapping past 19 digits; callers judge by the count) and returns the
/// run's length n. Eight bytes at a time where eight remain: numbers of
/// varied length would otherwise cost a mispredicted loop exit per few
/// digits.
inline std::size_t read_digits(const char*& p, const char* end, std::uint64_t& value) {
  static constexpr std::uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};
  const char* const start = p;
  while (end - p >= 8) {
    const std::uint64_t word = load_word(p);
    // Zero exactly in the bytes 0x30-0x39. A carry from the +6 only leaves a
    // byte that is itself no digit, so the first non-digit is found exactly.
    const std::uint64_t not_digit =
        ((word & 0xF0F0F0F0F0F0F0F0ULL) ^ 0x3030303030303030ULL) |
        (((word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) ^ 0x3030303030303030ULL);
    const unsigned count =
        not_digit == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(not_digit)) / 8;
    if (count == 0) break;
    value = value * kScale[count] + digits_value(word, count);
    p += count;
    if (count < 8) return static_cast<std::size_t>(p - start);
  }
  for (unsigned digit; p != end && (digit = digit_value(*p)) <= 9; ++p) value = value * 10 + digit;
  return static_cast<std::size_t>(p - start);
}

}  // namespace vellumkite::text
