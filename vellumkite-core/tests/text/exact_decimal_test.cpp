/*
 * Checks exact_fraction, which turns an integer mantissa and a count of fraction digits into a
 * double, against parse_float64 on the same number written out as text. A fixed list of edge cases
 * comes first, then random pairs from a seeded generator, so a failure can be repeated. Both
 * results are compared as bits, since == would let -0 pass for +0.
 */
#include "text/exact_decimal.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "vellumkite/scalar_token.hpp"

namespace vellumkite::text {
namespace {

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The decimal text of mantissa / 10^fraction_digits, as a reader sees it.
std::string decimal_text(std::int64_t mantissa, unsigned fraction_digits) {
  const bool negative = mantissa < 0;
  // Negating in unsigned arithmetic is defined even for the lowest int64, whose magnitude no int64
  // can hold.
  std::string digits = std::to_string(negative ? 0 - static_cast<std::uint64_t>(mantissa)
                                               : static_cast<std::uint64_t>(mantissa));
  // Zeros in front leave at least one digit before the full stop: 5 with one fraction digit
  // becomes "05", then "0.5".
  if (digits.size() <= fraction_digits) digits.insert(0, fraction_digits + 1 - digits.size(), '0');
  if (fraction_digits > 0) digits.insert(digits.size() - fraction_digits, ".");
  return (negative ? "-" : "") + digits;
}

// One division gives the correctly rounded value over the whole range the
// fast path covers: the same bits as the general conversion of the text.
TEST(ExactFraction, RoundsAsTheGeneralConversionDoes) {
  if (!kExactDecimalArithmetic) GTEST_SKIP() << "no double-precision arithmetic in this build";
  // A double holds every integer up to 2^53 exactly, and every power of ten up to 10^22, so the
  // division below has exact operands and rounds only once.
  constexpr std::int64_t kLargest = std::int64_t{1} << 53;
  std::vector<std::pair<std::int64_t, unsigned>> cases = {{1, 0},
                                                          {-1, 0},
                                                          {5, 1},
                                                          {3, 1},
                                                          {-123, 2},
                                                          {1, 22},
                                                          {kLargest, 0},
                                                          {-kLargest, 22},
                                                          {kLargest - 1, 17},
                                                          {9007199254740991, 16},
                                                          {12345678, 8},
                                                          {1, 8},
                                                          {0, 5}};
  std::mt19937_64 random(41);
  for (int round = 0; round < 20000; ++round) {
    // The modulus is one past the bound so that 2^53 itself can be drawn; likewise % 23 gives 0 to
    // 22 fraction digits.
    const std::int64_t magnitude = static_cast<std::int64_t>(random() % (kLargest + 1));
    cases.emplace_back(round % 2 ? -magnitude : magnitude, static_cast<unsigned>(random() % 23));
  }
  for (const auto& [mantissa, fraction_digits] : cases) {
    const std::string text = decimal_text(mantissa, fraction_digits);
    SCOPED_TRACE(text);
    Result<double> expected = parse_float64(text, LeadingPlus::kRejected);
    ASSERT_TRUE(expected.ok()) << expected.failure().message;
    // A zero comes out +0 whatever its sign.
    const double value = exact_fraction(mantissa, fraction_digits);
    EXPECT_EQ(bits_of(value), bits_of(mantissa == 0 ? 0.0 : *expected));
  }
}

}  // namespace
}  // namespace vellumkite::text
