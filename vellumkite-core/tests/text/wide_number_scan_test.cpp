#include "text/wide_number_scan.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vellumkite::text {
namespace {

// A token with `before` readable bytes ahead of it and `after` behind it,
// in storage of exactly that size, so that a read outside the bytes the
// wide scans are allowed is out of bounds for the sanitizers.
class Placed {
 public:
  Placed(const std::string& token, std::size_t before, const std::string& after)
      : size_(before + token.size() + after.size()), bytes_(new char[size_]) {
    // Digits ahead of the delimiter before the token join no run of it,
    // but they poison a value that fails to mask them off.
    std::string all(before, '9');
    if (before > 0) all.back() = ',';
    all += token + after;
    all.copy(bytes_.get(), size_);
    token_ = bytes_.get() + before;
  }
  const char* readable_begin() const { return bytes_.get(); }
  const char* token() const { return token_; }
  const char* end() const { return bytes_.get() + size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
  const char* token_;
};

// Out of line: inlined where the storage is in sight, the compiler cannot
// tell that the reads ahead of the token stay inside it, and warns.
__attribute__((noinline)) Int64Scan wide_int64(const char* p, const char* end,
                                               const char* readable_begin,
                                               LeadingPlus leading_plus) {
  return scan_int64_wide(p, end, readable_begin, leading_plus);
}
__attribute__((noinline)) Float64Scan wide_float64(const char* p, const char* end,
                                                   const char* readable_begin,
                                                   LeadingPlus leading_plus) {
  return scan_float64_wide(p, end, readable_begin, leading_plus);
}

void expect_same_scans(const std::string& token, std::size_t before, const std::string& after,
                       LeadingPlus leading_plus) {
  const Placed placed(token, before, after);
  const char* const p = placed.token();
  SCOPED_TRACE("token '" + token + "' after " + std::to_string(before) + " bytes, then '" + after +
               "'");
  const Int64Scan int_scalar = scan_int64(p, placed.end(), leading_plus);
  const Int64Scan int_wide = wide_int64(p, placed.end(), placed.readable_begin(), leading_plus);
  EXPECT_EQ(int_wide.stop, int_scalar.stop);
  EXPECT_EQ(int_wide.well_formed, int_scalar.well_formed);
  if (int_scalar.well_formed) {
    EXPECT_EQ(int_wide.negative, int_scalar.negative);
    EXPECT_EQ(int_wide.in_range, int_scalar.in_range);
    if (int_scalar.in_range) {
      EXPECT_EQ(int_wide.magnitude, int_scalar.magnitude);
    }
  }
  const Float64Scan scalar = scan_float64(p, placed.end(), leading_plus);
  const Float64Scan wide = wide_float64(p, placed.end(), placed.readable_begin(), leading_plus);
  EXPECT_EQ(wide.stop, scalar.stop);
  EXPECT_EQ(wide.well_formed, scalar.well_formed);
  if (scalar.well_formed) {
    EXPECT_EQ(wide.negative, scalar.negative);
    EXPECT_EQ(wide.digits, scalar.digits);
    EXPECT_EQ(wide.mantissa_exact, scalar.mantissa_exact);
    EXPECT_EQ(wide.decimal_exponent, scalar.decimal_exponent);
    if (scalar.mantissa_exact) {
      EXPECT_EQ(wide.mantissa, scalar.mantissa);
    }
  }
}

// The bytes around a token decide which scan runs; every placement must
// give the scalar scan's answer.
void expect_same_scans_anywhere(const std::string& token) {
  for (std::size_t before : {0, 1, 15, 16, 17, 31, 32, 40}) {
    for (const char* after : {"", ",", ",1", ",ab,cd,ef,gh,ij,kl,mn", "12345678901234567890123"}) {
      for (LeadingPlus leading_plus : {LeadingPlus::kRejected, LeadingPlus::kAccepted}) {
        expect_same_scans(token, before, after, leading_plus);
      }
    }
  }
}

TEST(WideNumberScan, GrammarEdgesScanAsTheScalarScansDo) {
  const char* const tokens[] = {"",
                                "-",
                                "+",
                                "0",
                                "-0",
                                "+0",
                                "00",
                                "01",
                                "-012",
                                "7",
                                "0.5",
                                "1.",
                                ".5",
                                "1.e5",
                                "1e",
                                "1e+",
                                "1e-",
                                "1E5",
                                "1e-5",
                                "1.5E+10",
                                "-0.25",
                                "0e3",
                                "1.5.6",
                                "--1",
                                "+-1",
                                "inf",
                                "nan",
                                "0x10",
                                " 1",
                                "1 ",
                                "9007199254740993",
                                "9223372036854775807",
                                "9223372036854775808",
                                "-9223372036854775808",
                                "-9223372036854775809",
                                "1234567890123456789",
                                "12345678901234567890",
                                "99999999999999999999",
                                "0.1234567890123456789",
                                "1.234567890123456789",
                                "1.2345678901234567890",
                                "0.000000000000000000001234",
                                "0.00000000000000000000000000001",
                                "0.0000000000000000000012345678901234567890",
                                "0.00012345678901234567",
                                "0.0000000000000000000000000000000000000001",
                                "1e100001",
                                "1e99999",
                                "1e-100001",
                                "1e309",
                                "4.9e-324",
                                "-1.0918883578638367e-06",
                                "-80028.964377215219",
                                "6532.27",
                                "1e5x",
                                "1.5e",
                                "2.5e3,x"};
  for (const char* token : tokens) expect_same_scans_anywhere(token);
}

// Mantissas of every length up to past two steps, with the full stop at
// every place and each digit value in each lane, then each ending.
TEST(WideNumberScan, EveryLengthAndStopScansAsTheScalarScansDo) {
  for (std::size_t length = 1; length <= 34; ++length) {
    for (std::size_t rotation = 0; rotation < 10; rotation += 3) {
      std::string digits;
      for (std::size_t i = 0; i < length; ++i) {
        digits.push_back(static_cast<char>('0' + (i + rotation + 1) % 10));
      }
      for (const std::string& mantissa : {digits, "0" + digits.substr(1)}) {
        for (std::size_t stop = 0; stop <= length; ++stop) {
          std::string token = mantissa;
          if (stop < length) token.insert(stop, ".");
          for (const char* ending : {"", "e7", "E-12", "e+"}) {
            for (const char* sign : {"", "-", "+"}) {
              expect_same_scans(sign + token + ending, 32, ",x", LeadingPlus::kAccepted);
              expect_same_scans(sign + token + ending, 3, "", LeadingPlus::kRejected);
            }
          }
        }
      }
    }
  }
}

// A run of zeros ahead of the significant digits, of every length that
// fits the window, with a mantissa on either side of the 19-digit bound.
TEST(WideNumberScan, LeadingFractionZerosScanAsTheScalarScansDo) {
  for (std::size_t zeros = 0; zeros <= 32; ++zeros) {
    for (std::size_t significant = 1; significant <= 21; ++significant) {
      std::string token = "0." + std::string(zeros, '0');
      for (std::size_t i = 0; i < significant; ++i) {
        token.push_back(static_cast<char>('1' + i % 9));
      }
      expect_same_scans(token, 32, ",", LeadingPlus::kRejected);
      expect_same_scans("-" + token + "e-3", 40, "", LeadingPlus::kRejected);
    }
  }
}

}  // namespace
}  // namespace vellumkite::text
