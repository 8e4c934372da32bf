#include "text/short_decimal_scan.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "text/exact_decimal.hpp"
#include "text/number_scan.hpp"

namespace vellumkite::text {
namespace {

// The window the scans read: `before` bytes, the text, then `after`, padded
// past the bytes a scan may read.
struct Window {
  std::string bytes;
  unsigned start;
  unsigned end;
};

Window window_of(const std::string& before, const std::string& text,
                 const std::string& after = " ") {
  Window window{before + text + after, static_cast<unsigned>(before.size()),
                static_cast<unsigned>(before.size() + text.size())};
  window.bytes.resize(32, 'x');
  return window;
}

ShortDecimal scan(const Window& window) {
#if defined(__SSE2__)
  const WindowClasses classes = classify_window(load_window(window.bytes.data()));
  return scan_short_decimal(window.bytes.data(), classes, window.start, window.end);
#else
  (void)window;
  return ShortDecimal();
#endif
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What the scan accepts must be what scan_float64 reads over the same range,
// to the bit once converted.
void expect_agrees_with_float64_scan(const std::string& text, const ShortDecimal& decimal) {
  const char* const end = text.data() + text.size();
  const Float64Scan scan = scan_float64(text.data(), end, LeadingPlus::kAccepted);
  ASSERT_TRUE(scan.well_formed && scan.stop == end) << text;
  double expected;
  ASSERT_EQ(convert_scanned_float64(scan, expected), TokenOutcome::kOk) << text;
  const std::int64_t mantissa = decimal.negative ? -static_cast<std::int64_t>(decimal.magnitude)
                                                 : static_cast<std::int64_t>(decimal.magnitude);
  double value = exact_fraction(mantissa, decimal.fraction_digits);
  if (decimal.negative && decimal.magnitude == 0) value = -value;
  EXPECT_EQ(bits_of(value), bits_of(expected)) << text;
}

// Texts of the short shape are taken whatever lies around them, and others
// are refused: past eight bytes, with a sign other than minus, an exponent,
// a leading zero or a full stop without digits on both sides.
TEST(ScanShortDecimal, TakesTheShortShapeAndNothingElse) {
  if (!kShortDecimalScanAvailable) GTEST_SKIP() << "no short decimal scan in this build";
  struct Taken {
    std::string text;
    bool negative;
    std::uint64_t magnitude;
    unsigned fraction_digits;
  };
  const Taken taken[] = {
      {"1", false, 1, 0},
      {"0", false, 0, 0},
      {"-0", true, 0, 0},
      {"0.5", false, 5, 1},
      {"-2", true, 2, 0},
      {"0.066", false, 66, 3},
      {"-123.45", true, 12345, 2},
      {"12345678", false, 12345678, 0},
      {"-9999.999", true, 9999999, 3},
      {"0.000001", false, 1, 6},
      {"1.000000", false, 1000000, 6},
  };
  // Digits, signs and stops on either side must not leak into the range.
  const std::string surroundings[][2] = {{"", " "}, {"9", "9"}, {"7:", "-."}, {"-", ".5"}};
  for (const Taken& t : taken) {
    for (const auto& [before, after] : surroundings) {
      SCOPED_TRACE("'" + before + "' + '" + t.text + "' + '" + after + "'");
      const ShortDecimal decimal = scan(window_of(before, t.text, after));
      ASSERT_TRUE(decimal.well_formed);
      EXPECT_EQ(decimal.negative, t.negative);
      EXPECT_EQ(decimal.magnitude, t.magnitude);
      EXPECT_EQ(decimal.fraction_digits, t.fraction_digits);
      expect_agrees_with_float64_scan(t.text, decimal);
    }
  }
  const std::string refused[] = {
      "",    "-",         "+1",        "1e5",       "1E-3",        "01",  "-01", "00",  "00.5",
      "1.",  ".5",        "-.5",       "1..2",      "1.2.3",       "--1", "1-",  "1-2", "1 2",
      "1:2", "123456789", "1234567.8", "0.1234567", "-12345678.9", "1,5", "x",
  };
  for (const std::string& text : refused) {
    for (const auto& [before, after] : surroundings) {
      SCOPED_TRACE("'" + before + "' + '" + text + "' + '" + after + "'");
      EXPECT_FALSE(scan(window_of(before, text, after)).well_formed);
    }
  }
}

// Random texts over the bytes that matter, at random places in the window:
// the scan takes exactly the float64 texts of the short shape, with their
// values.
TEST(ScanShortDecimal, AgreesWithTheFloat64ScanOnRandomTexts) {
  if (!kShortDecimalScanAvailable) GTEST_SKIP() << "no short decimal scan in this build";
  static constexpr char kAlphabet[] = "0123456789000111..--+e x";
  std::mt19937 random(29);
  int taken = 0;
  for (int round = 0; round < 200000; ++round) {
    // The range stays within the 16 bytes that the masks cover.
    const unsigned start = random() % 8;
    const unsigned length = random() % (17 - start < 11 ? 17 - start : 11);
    std::string bytes(32, ' ');
    for (char& c : bytes) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    const std::string text = bytes.substr(start, length);
    const Window window{bytes, start, start + length};
    const ShortDecimal decimal = scan(window);
    const char* const end = text.data() + text.size();
    const Float64Scan float64 = scan_float64(text.data(), end, LeadingPlus::kAccepted);
    const std::size_t unsigned_length = text.size() - (!text.empty() && text[0] == '-');
    const bool short_shape = float64.well_formed && float64.stop == end &&
                             text.find_first_of("+eE") == std::string::npos &&
                             unsigned_length <= kMaxShortDecimalBytes;
    ASSERT_EQ(decimal.well_formed, short_shape) << "'" << text << "'";
    if (!decimal.well_formed) continue;
    ++taken;
    expect_agrees_with_float64_scan(text, decimal);
    if (::testing::Test::HasFailure()) return;
  }
  // The alphabet makes short decimals common enough to be tested many times.
  EXPECT_GT(taken, 1000);
}

}  // namespace
}  // namespace vellumkite::text
