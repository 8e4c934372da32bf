/*
 * Checks the scalar token parsers by exact outcome: doubles bit for bit, integers by value,
 * refusals by their full message. Expected doubles come from three sources: literals and library
 * constants, decimal strings worked out digit by digit so that a tie is truly a tie, and strtod
 * over a large pseudo-random sample. A parse is asserted to have succeeded or failed before its
 * value or failure is read, since reading the wrong side has no meaning. The last two tests go one
 * step further, to append_token, which turns a token into a new value of a column.
 */
#include "vellumkite/scalar_token.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "decode/append_token.hpp"

namespace vellumkite {
namespace {

constexpr LeadingPlus kPlus = LeadingPlus::kAccepted;
constexpr LeadingPlus kNoPlus = LeadingPlus::kRejected;

// Decimal digits of base^exponent, for exact tokens far beyond 19 digits.
std::string power_digits(int base, int exponent) {
  std::string digits = "1";  // least significant digit first
  for (int i = 0; i < exponent; ++i) {
    int carry = 0;
    for (char& d : digits) {
      int v = (d - '0') * base + carry;
      d = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry) digits.push_back(static_cast<char>('0' + carry));
  }
  return std::string(digits.rbegin(), digits.rend());
}

// Adds two unsigned digit strings of any lengths, last digit first; signs and points are not
// handled. The loop goes on while a carry is left, so "99" + "1" pushes 0, 0, 1 and returns "100".
std::string add_decimal(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int v = carry;
    if (i < a.size()) v += a[a.size() - 1 - i] - '0';
    if (i < b.size()) v += b[b.size() - 1 - i] - '0';
    sum.push_back(static_cast<char>('0' + v % 10));
    carry = v / 10;
  }
  return std::string(sum.rbegin(), sum.rend());
}

// Plain == holds 0.0 and -0.0 equal, so it would let a lost sign of zero pass; comparing the bytes
// does not.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Float64Case {
  std::string token;
  LeadingPlus leading_plus;
  double expected;
};

TEST(ParseFloat64, ConvertsWellFormedTokensCorrectlyRounded) {
  // From 2^53 on, neighbouring doubles are 2 apart, so 9007199254740993 lies exactly halfway and
  // goes to the even side, 2^53. A lone 1 after 400 fraction zeros breaks that tie, and the result
  // must be 2^53 + 2.
  const double two_53 = 9007199254740992.0;
  const double two_996 = std::ldexp(1.0, 996);
  // The midpoint between 2^996 and its successor: a 300-digit tie that every
  // digit decides; one more in the last digit rounds up.
  const std::string midpoint = add_decimal(power_digits(2, 996), power_digits(2, 943));
  const std::string zeros(400, '0');
  const std::vector<Float64Case> cases = {
      {"0", kNoPlus, 0.0},
      {"-0", kNoPlus, -0.0},
      {"-0.0", kNoPlus, -0.0},
      {"+0", kPlus, 0.0},
      {"0e3", kNoPlus, 0.0},
      {"0.5", kNoPlus, 0.5},
      {"1E5", kNoPlus, 1e5},
      {"1e-5", kNoPlus, 1e-5},
      {"1.5E+10", kNoPlus, 1.5e10},
      {"-0.25", kNoPlus, -0.25},
      {"+2.5e-3", kPlus, 2.5e-3},
      {"4.9e-324", kNoPlus, std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072014e-308", kNoPlus, std::numeric_limits<double>::min()},
      {"1.7976931348623157e308", kNoPlus, std::numeric_limits<double>::max()},
      {"1e-400", kNoPlus, 0.0},
      {"-1e-400", kNoPlus, -0.0},
      {"0.0000001e-99999999999999999999", kNoPlus, 0.0},
      {"-12345e-99999999999999999999", kNoPlus, -0.0},
      {"0e99999999999999999999", kNoPlus, 0.0},
      {"9007199254740993", kNoPlus, two_53},
      {"9007199254740993." + zeros, kNoPlus, two_53},
      {"9007199254740993." + zeros + "1", kNoPlus, two_53 + 2},
      {"0." + zeros + "5e401", kNoPlus, 5.0},
      // Exponents past the scanner's cap, pulled back by as many fraction digits.
      {"0." + std::string(99999, '0') + "1e100001", kNoPlus, 10.0},
      {"-0." + std::string(100199, '0') + "25e100001", kNoPlus, -2.5e-199},
      {midpoint, kNoPlus, two_996},
      {add_decimal(midpoint, "1"), kNoPlus, std::nextafter(two_996, INFINITY)},
      {"-" + midpoint, kNoPlus, -two_996},
  };
  // Guards the helpers above: 2^996 has 300 digits, and a slip in the digit arithmetic that
  // changed the length would otherwise look like a parser fault.
  ASSERT_EQ(midpoint.size(), 300u);
  for (const Float64Case& c : cases) {
    // Some tokens run to a hundred thousand characters, so the trace shows just the first 40.
    SCOPED_TRACE(c.token.substr(0, 40));
    Result<double> parsed = parse_float64(c.token, c.leading_plus);
    ASSERT_TRUE(parsed.ok()) << parsed.failure().message;
    EXPECT_TRUE(same_bits(*parsed, c.expected)) << *parsed << " vs " << c.expected;
  }
}

// Ties and near-ties at the ends of the range, where only the digits far
// past the seventeenth decide: every one must round to nearest, ties to even.
TEST(ParseFloat64, DecidesTiesExactlyAtTheEndsOfTheRange) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double largest = std::numeric_limits<double>::max();
  const double two_53 = 9007199254740992.0;
  // 2^-1075, half the smallest subnormal, is 5^1075 * 10^-1075: 752 digits.
  const std::string half_tiny = power_digits(5, 1075);
  // 3 * 2^-1075 is one and a half times the smallest subnormal, a tie between 1 and 2 units. The
  // even one wins, so this tie rounds up, where the tie at half a unit rounds down to zero.
  const std::string three_halves_tiny = add_decimal(half_tiny, add_decimal(half_tiny, half_tiny));
  // A power of 5 ends in 5, so writing 4 there subtracts one without a borrow. With 60 nines
  // appended and the exponent lowered by as many, from -1075 to -1135, the token sits just under
  // the tie.
  std::string below_half_tiny = half_tiny;
  below_half_tiny.back() = '4';
  const std::string nines(60, '9');
  const std::string zeros(100, '0');
  // 2^1024 - 2^970, halfway from the largest double to 2^1024, and one below.
  std::string overflow_tie = "0";
  // Adds 2^970 up to 2^1023, which sums to 2^1024 - 2^970. Integer strings keep every digit, which
  // a sum in doubles could not.
  for (int k = 970; k < 1024; ++k) overflow_tie = add_decimal(overflow_tie, power_digits(2, k));
  std::string below_overflow_tie = overflow_tie;
  // Lowering the last character works as a subtraction only while that digit is not 0; the
  // assertion that it is 2 covers this.
  --below_overflow_tie.back();
  ASSERT_EQ(overflow_tie.back(), '2');
  // The 17-digit rows bracket a tie: 2^-1075 is 2.47032822920623272...e-324, so a last digit of 7
  // falls below it and gives zero, while 8 falls above it and gives the smallest subnormal. Rows
  // that append zeros lower the exponent by as many places to keep the value the same.
  const std::vector<Float64Case> cases = {
      {"4.9406564584124654e-324", kNoPlus, tiny},
      {"2.4703282292062327e-324", kNoPlus, 0.0},
      {"2.4703282292062328e-324", kNoPlus, tiny},
      {"-2.4703282292062327e-324", kNoPlus, -0.0},
      {half_tiny + "e-1075", kNoPlus, 0.0},
      {"-" + half_tiny + "e-1075", kNoPlus, -0.0},
      {add_decimal(half_tiny, "1") + "e-1075", kNoPlus, tiny},
      {below_half_tiny + nines + "e-1135", kNoPlus, 0.0},
      // Past the 800th digit only a nonzero digit can tip a tie.
      {half_tiny + zeros + "e-1175", kNoPlus, 0.0},
      {half_tiny + zeros + "1e-1176", kNoPlus, tiny},
      {"0." + std::string(1075 - half_tiny.size(), '0') + half_tiny + zeros + "1", kNoPlus, tiny},
      {three_halves_tiny + "e-1075", kNoPlus, 2 * tiny},
      {three_halves_tiny + zeros + "1e-1176", kNoPlus, 2 * tiny},
      {"2.2250738585072011e-308", kNoPlus, std::nextafter(std::numeric_limits<double>::min(), 0.0)},
      {"2.2250738585072012e-308", kNoPlus, std::numeric_limits<double>::min()},
      {"1.7976931348623158e308", kNoPlus, largest},
      {"-1.7976931348623158e308", kNoPlus, -largest},
      {below_overflow_tie, kNoPlus, largest},
      {below_overflow_tie + "." + nines, kNoPlus, largest},
      {"9.007199254740993e15", kNoPlus, two_53},
      {"9.0071992547409930000000001e15", kNoPlus, two_53 + 2},
      {"9007199254740995", kNoPlus, two_53 + 4},
      {"900719925474099.5e1", kNoPlus, two_53 + 4},
      {"0.1" + std::string(798, '0') + "1", kNoPlus, 0.1},
      {"0." + std::string(800, '1'), kNoPlus, 1.0 / 9.0},
      {"-0." + std::string(2000, '3') + "e1", kNoPlus, -10.0 / 3.0},
  };
  for (const Float64Case& c : cases) {
    SCOPED_TRACE(c.token.substr(0, 40));
    Result<double> parsed = parse_float64(c.token, c.leading_plus);
    ASSERT_TRUE(parsed.ok()) << parsed.failure().message;
    EXPECT_TRUE(same_bits(*parsed, c.expected)) << *parsed << " vs " << c.expected;
  }
  // The tie at the top goes to the even neighbour, which would be 2^1024 and is no finite double.
  // The parser must therefore refuse the tie itself, while one less, even with 60 nines after the
  // point, still gives the largest double.
  for (const std::string& token :
       {overflow_tie, "-" + overflow_tie + ".0", std::string("1.7976931348623159e308")}) {
    SCOPED_TRACE(token.substr(0, 40));
    Result<double> parsed = parse_float64(token, kNoPlus);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.failure().message, "non-finite float64 value '" + token + "'");
  }
}

// The conversion takes different roads by digit count and exponent (exact
// small cases, a 128-bit product, the general algorithm); all must agree
// with the C library's correctly rounded strtod.
TEST(ParseFloat64, AgreesWithStrtodAcrossDigitCountsAndExponents) {
  // The fixed seed makes a failing token come up again when the test is rerun.
  std::mt19937_64 random(20240601);
  // The first digit is drawn from 1 to 9, because a token such as "012" is malformed and would be
  // refused instead of converted.
  const auto digits = [&](int count) {
    std::string text(1, static_cast<char>('1' + random() % 9));
    while (static_cast<int>(text.size()) < count) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  // The sample opens with chosen hard cases. For one, 9223372036854776832 is 2^63 + 1024, where
  // doubles are 2048 apart, so it is a tie.
  std::vector<std::string> tokens = {"9007199254740993",        "9223372036854776832",
                                     "9007199254740993e0",      "4503599627370497.5",
                                     "2.2250738585072011e-308", "2.4703282292062328e-324",
                                     "1.7976931348623157e308",  "8.98846567431158e307"};
  for (int i = 0; i < 200000; ++i) {
    const int count = 1 + static_cast<int>(random() % 22);
    std::string token = (random() % 2 ? "-" : "") + digits(count);
    // The point lands between two digits, never at an end, since "5." and ".5" are refused. For
    // "12345" the position runs from 1 to 4, and a minus sign shifts the range along with the
    // size. A single digit has no such place, and its modulus would be zero.
    if (count > 1 && random() % 2) token.insert(token.size() - 1 - random() % (count - 1), ".");
    // Leading zeros do not count against the 19 digits of an exact mantissa.
    if (random() % 8 == 0) {
      // The prefix goes after the sign. If the token already had a point it now has two, and the
      // later one is dropped: "1.5" with two zeros becomes "0.001.5", then "0.0015".
      token.insert(token[0] == '-' ? 1 : 0, "0." + std::string(random() % 25, '0'));
      if (token.find('.') != token.rfind('.')) token.erase(token.rfind('.'), 1);
    }
    // Runs from -360 to 319, past both ends of the double range, so underflow to zero is met as
    // well.
    const int exponent = static_cast<int>(random() % 680) - 360;
    if (random() % 4) token += "e" + std::to_string(exponent);
    tokens.push_back(token);
  }
  for (const std::string& token : tokens) {
    const double expected = std::strtod(token.c_str(), nullptr);
    // strtod reports overflow as infinity, which parse_float64 refuses with a failure, so there is
    // no value to compare here.
    if (std::isinf(expected)) continue;
    Result<double> parsed = parse_float64(token, kNoPlus);
    ASSERT_TRUE(parsed.ok()) << token << ": " << parsed.failure().message;
    // Asserting ends the test at the first mismatch, which keeps a broken conversion from printing
    // up to 200,008 failures.
    ASSERT_TRUE(same_bits(*parsed, expected)) << token << " gave " << *parsed;
  }
}

struct RejectedCase {
  std::string token;
  LeadingPlus leading_plus;
  std::string message;
};

TEST(ParseFloat64, RejectsMalformedAndNonFiniteTokens) {
  // 10^399 written out in full: the overflow comes from the digit count alone, with no exponent in
  // the token.
  const std::string four_hundred_digits = "1" + std::string(399, '0');
  std::vector<RejectedCase> cases;
  for (std::string token :
       {".5",  "5.",  "1e",    "1e+", "1.e5", "01",       "00",   "-012", "1.5.6",
        "--1", "+1",  "-",     "inf", "nan",  "Infinity", "-inf", "0x10", " 1",
        "1 ",  "1,5", "1_000", "",    "e5",   "1e5.0",    "1d5",  "0.5f"}) {
    cases.push_back({token, kNoPlus, "invalid float64 value '" + token + "'"});
  }
  // Accepting a leading plus means one sign at most; a second sign of either kind is still
  // malformed.
  cases.push_back({"+-1", kPlus, "invalid float64 value '+-1'"});
  cases.push_back({"++1", kPlus, "invalid float64 value '++1'"});
  // A huge exponent is refused because the digits are not all zero; "0e99999999999999999999" is a
  // valid zero in the table of good tokens.
  for (std::string token : {"1e309", "-1e309", "1.7976931348623159e308", "1e99999999999999999999",
                            "0.01e99999999999999999999"}) {
    cases.push_back({token, kNoPlus, "non-finite float64 value '" + token + "'"});
  }
  cases.push_back(
      {four_hundred_digits, kNoPlus, "non-finite float64 value '" + four_hundred_digits + "'"});
  cases.push_back({"+1e400", kPlus, "non-finite float64 value '+1e400'"});
  // 10^100004: the exponent passes the scanner's cap and the fraction's zeros
  // pull it back by 99799 places, which must still overflow.
  const std::string capped_exponent = "0." + std::string(99798, '0') + "1e199803";
  cases.push_back({capped_exponent, kNoPlus, "non-finite float64 value '" + capped_exponent + "'"});
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.token.substr(0, 40));
    Result<double> parsed = parse_float64(c.token, c.leading_plus);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.failure().message, c.message);
    EXPECT_EQ(parsed.failure().category, FailureCategory::kDecode);
  }
}

TEST(ParseInt64, AcceptsTheFullRangeWithoutLeadingZeros) {
  // Besides the two limits, the rows hold values that a narrower path would damage: -2147483649 is
  // one below the 32-bit range, and 9007199254740993 has no exact double.
  const std::vector<std::tuple<std::string, LeadingPlus, std::int64_t>> cases = {
      {"0", kNoPlus, 0},
      {"-0", kNoPlus, 0},
      {"+0", kPlus, 0},
      {"+5", kPlus, 5},
      {"42", kNoPlus, 42},
      {"-2147483649", kNoPlus, -2147483649LL},
      {"9007199254740993", kNoPlus, 9007199254740993LL},
      {"9223372036854775807", kNoPlus, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", kNoPlus, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& [token, leading_plus, expected] : cases) {
    SCOPED_TRACE(token);
    Result<std::int64_t> parsed = parse_int64(token, leading_plus);
    ASSERT_TRUE(parsed.ok()) << parsed.failure().message;
    EXPECT_EQ(*parsed, expected);
  }
}

TEST(ParseInt64, RejectsMalformedAndOutOfRangeTokens) {
  std::vector<RejectedCase> cases;
  // Bad form outranks bad range: 12345678901234567890 alone is too large, but the trailing x makes
  // the token invalid. Twenty zeros are likewise refused for their leading zero, not for their
  // length.
  for (std::string token : {"", "-", "00", "-01", "01", "1.0", "1e3", " 1", "1 ", "+5", "0x1", "1-",
                            "12345678901234567890x", "00000000000000000000"}) {
    cases.push_back({token, kNoPlus, "invalid int64 value '" + token + "'"});
  }
  cases.push_back({"+", kPlus, "invalid int64 value '+'"});
  cases.push_back({"+-1", kPlus, "invalid int64 value '+-1'"});
  // These are well formed, so the message differs. 10000000000000000000 still fits an unsigned
  // 64-bit integer, and 18446744073709551616 is 2^64, which would wrap to 0 in one and pass for a
  // good value.
  for (std::string token :
       {"9223372036854775808", "-9223372036854775809", "10000000000000000000",
        "-10000000000000000000", "18446744073709551616", "99999999999999999999999999"}) {
    cases.push_back({token, kNoPlus, "int64 value is out of range: '" + token + "'"});
  }
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.token);
    Result<std::int64_t> parsed = parse_int64(c.token, c.leading_plus);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.failure().message, c.message);
  }
}

TEST(ParseBool, AcceptsOnlyLowerCaseWords) {
  EXPECT_TRUE(parse_bool("true").value());
  EXPECT_FALSE(parse_bool("false").value());
  // "true " and "falsey" begin with an accepted word, so matching a prefix is not enough.
  for (std::string token : {"TRUE", "True", "T", "1", "yes", "", "true ", "falsey"}) {
    Result<bool> parsed = parse_bool(token);
    ASSERT_FALSE(parsed.ok()) << token;
    EXPECT_EQ(parsed.failure().message, "invalid bool value '" + token + "'");
  }
}

TEST(AppendToken, AppendsValuesAndPlaceholders) {
  LogicalComponent floats = LogicalComponent::vector("f", LogicalType::kFloat64);
  LogicalComponent ints = LogicalComponent::vector("i", LogicalType::kInt64);
  LogicalComponent strings = LogicalComponent::vector("s", LogicalType::kString);
  LogicalComponent bools = LogicalComponent::vector("b", LogicalType::kBool);
  for (LogicalComponent* column : {&floats, &ints, &strings, &bools}) {
    // A missing token is never parsed, so even garbage cannot fail.
    ASSERT_TRUE(append_token(*column, "garbage", false, kNoPlus).ok());
  }
  ASSERT_TRUE(append_token(floats, "+1.5", true, kPlus).ok());
  ASSERT_TRUE(append_token(ints, "-7", true, kNoPlus).ok());
  // A present empty string is stored just like the placeholder for a missing one; entries 0 and 1
  // of this column look the same, and only the validity flags kept by the caller can tell them
  // apart.
  ASSERT_TRUE(append_token(strings, "", true, kNoPlus).ok());
  ASSERT_TRUE(append_token(strings, "a,\"b\"", true, kNoPlus).ok());
  ASSERT_TRUE(append_token(bools, "true", true, kNoPlus).ok());

  EXPECT_EQ(std::get<Float64Values>(floats.values), (Float64Values{0.0, 1.5}));
  EXPECT_EQ(std::get<Int64Values>(ints.values), (Int64Values{0, -7}));
  const StringValues& texts = std::get<StringValues>(strings.values);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], "a,\"b\"");
  EXPECT_EQ(std::get<BoolValues>(bools.values), (BoolValues{0, 1}));
  for (const LogicalComponent* column : {&floats, &ints, &strings, &bools}) {
    EXPECT_TRUE(column->valid.empty()) << "validity belongs to the caller";
  }
}

TEST(AppendToken, FailureLeavesTheColumnUnchanged) {
  const std::vector<std::tuple<LogicalType, std::string, std::string>> cases = {
      {LogicalType::kFloat64, "+1", "invalid float64 value '+1'"},
      {LogicalType::kFloat64, "1e400", "non-finite float64 value '1e400'"},
      {LogicalType::kInt64, "1.0", "invalid int64 value '1.0'"},
      {LogicalType::kInt64, "9223372036854775808",
       "int64 value is out of range: '9223372036854775808'"},
      {LogicalType::kBool, "True", "invalid bool value 'True'"},
  };
  for (const auto& [type, token, message] : cases) {
    SCOPED_TRACE(token);
    LogicalComponent column = LogicalComponent::vector("c", type);
    // Starting from one value makes the final count meaningful both ways: 2 would show a value
    // appended before the failure, 0 one that was dropped.
    append_placeholder(column.values);
    Status appended = append_token(column, token, true, kNoPlus);
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.failure().message, message);
    EXPECT_EQ(value_count(column.values), 1u);
  }
}

}  // namespace
}  // namespace vellumkite
