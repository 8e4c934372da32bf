#include "decode/feature_scan.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "decode/feature_index.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {
namespace {

using feature_scan::PlainFeature;

// The token, its ending blank, then `tail` bytes, in a window of at least
// kWindowSize bytes.
PlainFeature scan(const std::string& token, const std::string& tail = "") {
  std::string window = token + " " + tail;
  window.resize(std::max(window.size(), feature_scan::kWindowSize), 'x');
  return feature_scan::scan_plain_feature(window.data());
}

double value_of(const PlainFeature& feature) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  return static_cast<double>(feature.mantissa) / kPowersOfTen[feature.scale];
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A token the scan accepts must mean the same by the general rules: the
// index text parses to the same index and the value text to the same bits.
void expect_agrees_with_rules(const std::string& token, const PlainFeature& feature) {
  ASSERT_EQ(feature.size, token.size()) << token;
  const std::size_t colon = token.find(':');
  ASSERT_NE(colon, std::string::npos) << token;
  Result<std::uint64_t> index = parse_feature_index(token.substr(0, colon));
  ASSERT_TRUE(index.ok()) << token;
  EXPECT_EQ(*index, feature.index) << token;
  Result<double> value = parse_float64(token.substr(colon + 1), LeadingPlus::kAccepted);
  ASSERT_TRUE(value.ok()) << token;
  EXPECT_EQ(bits_of(*value), bits_of(value_of(feature))) << token;
}

TEST(ScanPlainFeature, ReadsTheCommonShapesAsTheTokenRulesDo) {
  if (!feature_scan::kAvailable) GTEST_SKIP() << "no plain feature scan in this build";
  const std::string accepted[] = {
      "1:1",        "7:0.5",       "12345:0.701", "99999:-33.167", "3:-2",
      "12345678:1", "1:12345678",  "1:123456.7",  "1:0.123456",    "2:-9999.999",
      "5:0.00001",  "123:45678.9", "1:99999999",  "8:-0.3",
  };
  for (const std::string& token : accepted) {
    SCOPED_TRACE(token);
    const PlainFeature feature = scan(token);
    ASSERT_NE(feature.size, 0u);
    expect_agrees_with_rules(token, feature);
    // What follows the blank does not matter.
    const PlainFeature before_digits = scan(token, "9:9.9");
    EXPECT_EQ(before_digits.size, feature.size);
    EXPECT_EQ(before_digits.mantissa, feature.mantissa);
  }
  // A tab ends a token as a blank does.
  std::string tabbed = "42:2.5\t7";
  tabbed.resize(feature_scan::kWindowSize, ' ');
  const PlainFeature feature = feature_scan::scan_plain_feature(tabbed.data());
  EXPECT_EQ(feature.size, 6u);
  EXPECT_EQ(feature.index, 42u);
  EXPECT_EQ(value_of(feature), 2.5);
}

TEST(ScanPlainFeature, DeclinesEveryOtherShape) {
  if (!feature_scan::kAvailable) GTEST_SKIP() << "no plain feature scan in this build";
  const std::string declined[] = {
      // Refused by the rules.
      "01:1",
      "00:1",
      ":1",
      "a:1",
      "1a:1",
      "-1:1",
      "1:",
      "1:01",
      "1:00",
      "1:-01",
      "1:1.",
      "1:.5",
      "1:-",
      "1:--1",
      "10:0",
      "4:-0.0",
      "2:0.000",
      "1:1-",
      "1::1",
      "1:1:5",
      "1:1.2.3",
      "1:1e",
      "1:nan",
      "5",
      "1:1\v",
      // Valid, but for the slower readers.
      "+1:1",
      "1:+1",
      "1:1e5",
      "1:1E-3",
      "123456789:1",
      "1:123456789",
      "1:1234567.8",
      "1:0.1234567",
      "2:-9999.9999",
      "1:0.000000001",
      "12345678:-1.2345678",
      "123:0.1234567890123",
  };
  for (const std::string& token : declined) {
    SCOPED_TRACE(token);
    EXPECT_EQ(scan(token).size, 0u);
  }
}

// Random strings over the bytes that matter, ended by a blank and followed
// by more of them: whatever the scan accepts, the rules read alike.
TEST(ScanPlainFeature, AgreesWithTheTokenRulesOnRandomTokens) {
  if (!feature_scan::kAvailable) GTEST_SKIP() << "no plain feature scan in this build";
  static constexpr char kAlphabet[] = "0123456789000111::..--+e \tx";
  std::mt19937 random(17);
  const auto random_text = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return text;
  };
  int accepted = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string window = random_text(feature_scan::kWindowSize + 2);
    const PlainFeature feature = feature_scan::scan_plain_feature(window.data());
    if (feature.size == 0) continue;
    ++accepted;
    const std::string token = window.substr(0, window.find_first_of(" \t"));
    expect_agrees_with_rules(token, feature);
    if (::testing::Test::HasFailure()) return;
  }
  // The alphabet makes plain tokens common enough to be tested many times.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace vellumkite
