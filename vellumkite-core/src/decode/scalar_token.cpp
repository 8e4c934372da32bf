#include "vellumkite/scalar_token.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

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

bool takes_sign(char c, LeadingPlus leading_plus) {
  return c == '-' || (c == '+' && leading_plus == LeadingPlus::Accepted);
}

// Returns where the digits start (past the sign), or nullptr when the token
// is not [sign] int [. digits] [(e|E) [sign] digits] with no leading zeros.
const char* scan_float64_grammar(std::string_view token, LeadingPlus leading_plus) {
  const char* p = token.data();
  const char* const end = p + token.size();
  if (p != end && takes_sign(*p, leading_plus)) ++p;
  const char* const digits = p;
  if (p == end || !is_digit(*p)) return nullptr;
  if (*p++ == '0') {
    if (p != end && is_digit(*p)) return nullptr;
  } else {
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !is_digit(*p)) return nullptr;
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) return nullptr;
    while (p != end && is_digit(*p)) ++p;
  }
  return p == end ? digits : nullptr;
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

template <typename Values, typename Parsed>
Status push_parsed(Values& values, Result<Parsed> parsed) {
  if (!parsed.ok()) return std::move(parsed).failure();
  values.push_back(*parsed);
  return Status();
}

}  // namespace

Result<double> parse_float64(std::string_view token, LeadingPlus leading_plus) {
  const char* digits = scan_float64_grammar(token, leading_plus);
  if (digits == nullptr) return token_failure("invalid float64 value ", token);
  // from_chars takes '-' but not '+'; the sign only matters when it is '-'.
  const char* first = token[0] == '-' ? token.data() : digits;
  const char* const end = token.data() + token.size();
  double value = 0.0;
  std::from_chars_result converted = std::from_chars(first, end, value);
  if (converted.ec == std::errc::result_out_of_range) {
    // GCC 12 leaves `value` untouched here, for overflow and underflow alike.
    if (magnitude_at_least_one(std::string_view(digits, end - digits))) {
      return token_failure("non-finite float64 value ", token);
    }
    return token[0] == '-' ? -0.0 : 0.0;
  }
  if (converted.ec != std::errc() || converted.ptr != end) {
    return token_failure("invalid float64 value ", token);
  }
  return value;
}

Result<std::int64_t> parse_int64(std::string_view token, LeadingPlus leading_plus) {
  const char* p = token.data();
  const char* const end = p + token.size();
  bool negative = false;
  if (p != end && takes_sign(*p, leading_plus)) negative = *p++ == '-';
  const std::size_t digit_count = static_cast<std::size_t>(end - p);
  if (digit_count == 0 || (digit_count > 1 && *p == '0')) {
    return token_failure("invalid int64 value ", token);
  }
  // Nineteen digits cannot overflow an unsigned 64-bit accumulator; twenty
  // or more are out of range anyway, but must still all be digits.
  std::uint64_t magnitude = 0;
  for (; p != end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) return token_failure("invalid int64 value ", token);
    magnitude = magnitude * 10 + digit;
  }
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  if (digit_count > 19 || magnitude > kMaxMagnitude - (negative ? 0 : 1)) {
    return token_failure("int64 value is out of range: ", token);
  }
  return negative ? static_cast<std::int64_t>(~magnitude + 1)
                  : static_cast<std::int64_t>(magnitude);
}

Result<bool> parse_bool(std::string_view token) {
  if (token == "true") return true;
  if (token == "false") return false;
  return token_failure("invalid bool value ", token);
}

Status append_token(LogicalComponent& column, std::string_view token, bool present,
                    LeadingPlus leading_plus) {
  if (!present) {
    append_placeholder(column.values);
    return Status();
  }
  switch (column.logical_type()) {
    case LogicalType::Float64:
      return push_parsed(std::get<std::vector<double>>(column.values),
                         parse_float64(token, leading_plus));
    case LogicalType::Int64:
      return push_parsed(std::get<std::vector<std::int64_t>>(column.values),
                         parse_int64(token, leading_plus));
    case LogicalType::Bool:
      return push_parsed(std::get<BoolValues>(column.values), parse_bool(token));
    case LogicalType::String:
      std::get<StringValues>(column.values).push_back(token);
      return Status();
  }
  return Status();
}

}  // namespace vellumkite
