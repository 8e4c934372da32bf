/*
 * Runs scan_int64 over literal tokens and passes its result to two follow-up checks. One tells
 * whether the magnitude is exact in 64 unsigned bits, the other whether the text at the scan's
 * stop continues as a float.
 */
#include "text/integer_token.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumkite::text {
namespace {

// An integer's magnitude is exact up to 2^64 - 1, at the edge of twenty
// digits where the int64 scan's magnitude has wrapped.
TEST(IntegerToken, MagnitudesFitUpTo2To64Minus1) {
  struct Case {
    std::string text;
    bool fits;
    std::uint64_t magnitude;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-7", true, 7},
      {"9999999999999999999", true, 9999999999999999999u},
      {"10000000000000000000", true, 10000000000000000000u},
      {"18446744073709551615", true, 18446744073709551615u},
      {"-18446744073709551615", true, 18446744073709551615u},
      {"18446744073709551616", false, 0},
      {"18446744073709551620", false, 0},
      {"99999999999999999999", false, 0},
      {"100000000000000000000", false, 0},
  };
  // In 64 bits 2^64 wraps to 0 and 18446744073709551620 to 4, so the magnitude alone cannot show
  // that it overflowed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* const begin = c.text.data();
    const Int64Scan scan = scan_int64(begin, begin + c.text.size(), LeadingPlus::kRejected);
    ASSERT_TRUE(scan.well_formed);
    // The check wants the first digit, so a minus sign, counted as 1, is stepped over.
    EXPECT_EQ(magnitude_fits_uint64(scan, begin + scan.negative), c.fits);
    if (c.fits) {
      EXPECT_EQ(scan.magnitude, c.magnitude);
    }
  }
}

// Only what follows the digits matters: "0." and "2e" count as going on although neither has the
// digits to finish.
TEST(IntegerToken, AFractionOrAnExponentGoesOnAsAFloat) {
  for (const std::string text : {"1.5", "1e3", "1E3", "0.", "2e"}) {
    SCOPED_TRACE(text);
    const char* const begin = text.data();
    const Int64Scan scan = scan_int64(begin, begin + text.size(), LeadingPlus::kRejected);
    EXPECT_TRUE(goes_on_as_float64(scan.stop, begin + text.size()));
  }
  for (const std::string text : {"15", "15,", "15]", "15 ", "15-", "15x"}) {
    SCOPED_TRACE(text);
    const char* const begin = text.data();
    const Int64Scan scan = scan_int64(begin, begin + text.size(), LeadingPlus::kRejected);
    EXPECT_FALSE(goes_on_as_float64(scan.stop, begin + text.size()));
  }
}

}  // namespace
}  // namespace vellumkite::text
