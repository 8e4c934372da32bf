/*
 * Runs tables of short texts through the scalar integer and floating-point scans, then turns
 * scanned floating-point numbers into doubles and compares them with strtod. A scan takes a begin
 * and an end pointer and returns where it stopped along with flags. The later fields are read only
 * once those flags allow it, and a conversion starts from a finished scan instead of the text.
 */
#include "text/number_scan.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vellumkite::text {
namespace {

// A scan reads the longest prefix its grammar allows and says where it
// stopped; whatever follows is the caller's.
TEST(NumberScan, Int64ScansStopWhereTheGrammarDoes) {
  struct Case {
    std::string text;
    LeadingPlus leading_plus;
    std::size_t stop;
    bool well_formed, in_range;
    std::int64_t value;
  };
  // The bounds are lopsided: 9223372036854775808 fits only with a minus sign. Without one it is
  // still well formed and stops after all 19 digits, but is out of range.
  const Case cases[] = {
      {"123,4", LeadingPlus::kRejected, 3, true, true, 123},
      {"-0", LeadingPlus::kRejected, 2, true, true, 0},
      {"0", LeadingPlus::kRejected, 1, true, true, 0},
      {"01", LeadingPlus::kRejected, 2, false, true, 1},
      {"+5", LeadingPlus::kRejected, 0, false, true, 0},
      {"+5", LeadingPlus::kAccepted, 2, true, true, 5},
      {"-", LeadingPlus::kRejected, 1, false, true, 0},
      {"", LeadingPlus::kRejected, 0, false, true, 0},
      {"9223372036854775807x", LeadingPlus::kRejected, 19, true, true,
       std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", LeadingPlus::kRejected, 20, true, true,
       std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", LeadingPlus::kRejected, 19, true, false, 0},
      {"12345678901234567890123", LeadingPlus::kRejected, 23, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* const begin = c.text.data();
    const Int64Scan scan = scan_int64(begin, begin + c.text.size(), c.leading_plus);
    EXPECT_EQ(static_cast<std::size_t>(scan.stop - begin), c.stop);
    EXPECT_EQ(scan.well_formed, c.well_formed);
    // Malformed rows are checked for stop and flag alone, so the 1 given for "01" is never
    // compared.
    if (!c.well_formed) continue;
    EXPECT_EQ(scan.in_range, c.in_range);
    if (c.in_range) {
      EXPECT_EQ(scan.value(), c.value);
    }
  }
}

TEST(NumberScan, Float64ScansStopWhereTheGrammarDoes) {
  struct Case {
    std::string text;
    std::size_t stop;
    bool well_formed;
    // False for twenty significant digits, but also for "1e100001", whose mantissa is a single
    // digit.
    bool mantissa_exact;
  };
  // Malformed texts stop after the part that was read: "1e+" at 3, "00.5" at 2, past the second
  // zero.
  const Case cases[] = {
      {"2.5e3,x", 5, true, true},
      {"1E-2;", 4, true, true},
      {"-0.0", 4, true, true},
      {"1.", 2, false, false},
      {"1e", 2, false, false},
      {"1e+", 3, false, false},
      {"00.5", 2, false, false},
      {".5", 0, false, false},
      {"12345678901234567890", 20, true, false},
      // Leading fraction zeros take no room in the mantissa.
      {"0.0000000000000000000001234567", 30, true, true},
      {"1e100001", 8, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* const begin = c.text.data();
    const Float64Scan scan = scan_float64(begin, begin + c.text.size(), LeadingPlus::kRejected);
    EXPECT_EQ(static_cast<std::size_t>(scan.stop - begin), c.stop);
    EXPECT_EQ(scan.well_formed, c.well_formed);
    if (c.well_formed) {
      EXPECT_EQ(scan.mantissa_exact, c.mantissa_exact);
    }
  }
}

// Every route of the conversion (the exact fast path, the 128-bit one, the
// big-integer one) rounds as the C library does, and the fast path only
// answers where it is exact.
TEST(NumberScan, ConversionRoundsAsStrtodDoes) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and ties to the even
  // 9007199254740992. 1e22 is exactly a double, 1e23 is not. Others sit at the smallest subnormal,
  // the smallest normal and the largest finite double.
  const char* const numbers[] = {"0",
                                 "-0",
                                 "1.5",
                                 "0.1",
                                 "9007199254740993",
                                 "1e22",
                                 "1e23",
                                 "3e-5",
                                 "2.2250738585072014e-308",
                                 "4.9e-324",
                                 "1.7976931348623157e308",
                                 "0.30000000000000000000000000000001",
                                 "123456789012345678901234"};
  for (const char* number : numbers) {
    SCOPED_TRACE(number);
    const Float64Scan scan =
        scan_float64(number, number + std::strlen(number), LeadingPlus::kRejected);
    ASSERT_TRUE(scan.well_formed);
    const double expected = std::strtod(number, nullptr);
    double fast = 0.0;
    // The fast path may decline any number; only an answer it does give is checked.
    if (convert_exactly(scan, fast)) {
      // Comparing bytes tells -0 from 0, which == would treat as equal.
      EXPECT_EQ(std::memcmp(&fast, &expected, sizeof fast), 0) << fast;
    }
    double value = 0.0;
    ASSERT_EQ(convert_scanned_float64(scan, value), TokenOutcome::kOk);
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value;
  }
  // Just above the largest finite double, about 1.7977e308, so the outcome must be an error; the 7
  // is the text's length.
  const char* const too_large = "1.8e308";
  double value = 0.0;
  EXPECT_EQ(convert_scanned_float64(scan_float64(too_large, too_large + 7, LeadingPlus::kRejected),
                                    value),
            TokenOutcome::kOutOfRange);
}

}  // namespace
}  // namespace vellumkite::text
