#include "vellumkite/scalar_token.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "decimal_to_binary64.hpp"
#include "token_scan.hpp"

namespace vellumkite {

namespace {

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Every token failure quotes the token verbatim after a fixed prefix.
Failure token_failure(std::string_view prefix, std::string_view token) {
  std::string message;
  message.reserve(prefix.size() + token.size() + 2);
  message.append(prefix).append(1, '\'').append(token).append(1, '\'');
  return Failure::decode(std::move(message));
}

struct TokenMessages {
  std::string_view malformed;
  std::string_view out_of_range;
};

template <typename T>
Result<T> outcome_result(TokenOutcome outcome, T value, std::string_view token,
                         TokenMessages messages) {
  if (outcome == TokenOutcome::Ok) return value;
  return token_failure(
      outcome == TokenOutcome::OutOfRange ? messages.out_of_range : messages.malformed, token);
}

// Only called when conversion left the finite range, to tell overflow from
// underflow: a decimal of magnitude at least 1 cannot underflow, and one
// below 1 cannot overflow. `digits` is well-formed and holds a nonzero digit.
bool magnitude_at_least_one(std::string_view digits) {
  constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
  std::size_t i = 0;
  std::int64_t leading_exponent = 0;  // power of ten of the first nonzero digit
  if (digits[0] != '0') {
    while (i < digits.size() && is_digit(digits[i])) ++i;
    leading_exponent = static_cast<std::int64_t>(i) - 1;
  } else {
    i = 1;
    if (i < digits.size() && digits[i] == '.') {
      ++i;
      while (i < digits.size() && digits[i] == '0') ++i;
    }
    // A zero converts without leaving the range; answer anything for it.
    if (i == digits.size() || !is_digit(digits[i])) return false;
    leading_exponent = -static_cast<std::int64_t>(i - 1);
  }
  while (i < digits.size() && digits[i] != 'e' && digits[i] != 'E') ++i;
  std::int64_t exponent = 0;
  bool negative_exponent = false;
  if (i < digits.size()) {
    ++i;
    if (digits[i] == '+' || digits[i] == '-') negative_exponent = digits[i++] == '-';
    for (; i < digits.size(); ++i) {
      exponent = std::min(exponent * 10 + (digits[i] - '0'), kExponentCap);
    }
  }
  return leading_exponent + (negative_exponent ? -exponent : exponent) >= 0;
}

}  // namespace

std::size_t token_scan::leading_zero_count(const char* fraction, std::size_t count) {
  return static_cast<std::size_t>(
      std::find_if(fraction, fraction + count, [](char c) { return c != '0'; }) - fraction);
}

TokenOutcome token_scan::convert_scanned_float64(const Float64Scan& scan, const char* token,
                                                 double& value) {
  if (convert_exactly(scan, value)) return TokenOutcome::Ok;
  if (scan.mantissa_exact &&
      decimal_to_binary64(scan.mantissa, scan.decimal_exponent, scan.negative, value)) {
    return TokenOutcome::Ok;
  }
  // from_chars takes '-' but not '+'; the sign only matters when it is '-'.
  const char* first = scan.negative ? token : scan.digits;
  std::from_chars_result converted = std::from_chars(first, scan.stop, value);
  if (converted.ec == std::errc::result_out_of_range) {
    // GCC 12 leaves `value` untouched here, for overflow and underflow alike.
    if (magnitude_at_least_one(std::string_view(scan.digits, scan.stop - scan.digits))) {
      return TokenOutcome::OutOfRange;
    }
    value = scan.negative ? -0.0 : 0.0;
    return TokenOutcome::Ok;
  }
  // The grammar admits only what from_chars reads in full.
  return converted.ec == std::errc() && converted.ptr == scan.stop ? TokenOutcome::Ok
                                                                   : TokenOutcome::Malformed;
}

TokenOutcome convert_float64(std::string_view token, LeadingPlus leading_plus, double& value) {
  const char* const end = token.data() + token.size();
  const token_scan::Float64Scan scan = token_scan::scan_float64(token.data(), end, leading_plus);
  if (!scan.well_formed || scan.stop != end) return TokenOutcome::Malformed;
  return token_scan::convert_scanned_float64(scan, token.data(), value);
}

TokenOutcome convert_int64(std::string_view token, LeadingPlus leading_plus, std::int64_t& value) {
  const char* const end = token.data() + token.size();
  const token_scan::Int64Scan scan = token_scan::scan_int64(token.data(), end, leading_plus);
  if (!scan.well_formed || scan.stop != end) return TokenOutcome::Malformed;
  if (!scan.in_range) return TokenOutcome::OutOfRange;
  value = scan.value();
  return TokenOutcome::Ok;
}

Result<double> parse_float64(std::string_view token, LeadingPlus leading_plus) {
  double value = 0.0;
  const TokenOutcome outcome = convert_float64(token, leading_plus, value);
  return outcome_result(outcome, value, token,
                        {"invalid float64 value ", "non-finite float64 value "});
}

Result<std::int64_t> parse_int64(std::string_view token, LeadingPlus leading_plus) {
  std::int64_t value = 0;
  const TokenOutcome outcome = convert_int64(token, leading_plus, value);
  return outcome_result(outcome, value, token,
                        {"invalid int64 value ", "int64 value is out of range: "});
}

Result<bool> parse_bool(std::string_view token) {
  if (token == "true") return true;
  if (token == "false") return false;
  return token_failure("invalid bool value ", token);
}

bool try_append_token(LogicalComponent& column, std::string_view token, bool present,
                      LeadingPlus leading_plus) {
  if (!present) {
    append_placeholder(column.values);
    return true;
  }
  switch (column.values.index()) {
    case static_cast<std::size_t>(LogicalType::Float64): {
      double value;
      if (convert_float64(token, leading_plus, value) != TokenOutcome::Ok) return false;
      std::get_if<Float64Values>(&column.values)->push_back(value);
      return true;
    }
    case static_cast<std::size_t>(LogicalType::Int64): {
      std::int64_t value;
      if (convert_int64(token, leading_plus, value) != TokenOutcome::Ok) return false;
      std::get_if<Int64Values>(&column.values)->push_back(value);
      return true;
    }
    case static_cast<std::size_t>(LogicalType::String):
      std::get_if<StringValues>(&column.values)->push_back(token);
      return true;
    case static_cast<std::size_t>(LogicalType::Bool): {
      const bool is_true = token == "true";
      if (!is_true && token != "false") return false;
      std::get_if<BoolValues>(&column.values)->push_back(is_true);
      return true;
    }
  }
  return false;
}

Status append_token(LogicalComponent& column, std::string_view token, bool present,
                    LeadingPlus leading_plus) {
  if (try_append_token(column, token, present, leading_plus)) return Status();
  switch (column.logical_type()) {
    case LogicalType::Float64: return parse_float64(token, leading_plus).failure();
    case LogicalType::Int64: return parse_int64(token, leading_plus).failure();
    case LogicalType::Bool: return parse_bool(token).failure();
    case LogicalType::String: break;
  }
  return Status();
}

}  // namespace vellumkite
