/*
 * Turns the text of one field into a float64, int64 or bool value, or appends it to a column of
 * matching type. The convert functions return only an outcome code and build no message; the parse
 * functions wrap them in a Result whose failure carries the token. try_append_token chooses the
 * conversion from the column's type and answers yes or no. append_token calls it first and parses
 * the token a second time only when that fails, so the cost of a message falls on failures alone.
 */
#include "vellumkite/scalar_token.hpp"

#include <algorithm>
#include <string>

#include "decode/append_token.hpp"
#include "text/number_scan.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

struct TokenMessages {
  MessageId malformed;
  MessageId out_of_range;
};

template <typename T>
Result<T> outcome_result(TokenOutcome outcome, T value, std::string_view token,
                         TokenMessages messages) {
  // `value` is looked at only on kOk; after a failure it still holds the caller's initial value,
  // which is dropped here.
  if (outcome == TokenOutcome::kOk) return value;
  return message_failure(
      outcome == TokenOutcome::kOutOfRange ? messages.out_of_range : messages.malformed, {token});
}

}  // namespace

// Success needs the scan to stop exactly at the token's end, so a number with anything after it,
// such as "12x", is malformed. The value is computed only after that check.
TokenOutcome convert_float64(std::string_view token, LeadingPlus leading_plus, double& value) {
  const char* const end = token.data() + token.size();
  const text::Float64Scan scan = text::scan_float64(token.data(), end, leading_plus);
  if (!scan.well_formed || scan.stop != end) return TokenOutcome::kMalformed;
  return text::convert_scanned_float64(scan, value);
}

TokenOutcome convert_int64(std::string_view token, LeadingPlus leading_plus, std::int64_t& value) {
  const char* const end = token.data() + token.size();
  const text::Int64Scan scan = text::scan_int64(token.data(), end, leading_plus);
  if (!scan.well_formed || scan.stop != end) return TokenOutcome::kMalformed;
  // Tested after the form, so a token that is both badly formed and too large is reported as
  // malformed, and value() is read only from a scan that is in range.
  if (!scan.in_range) return TokenOutcome::kOutOfRange;
  value = scan.value();
  return TokenOutcome::kOk;
}

Result<double> parse_float64(std::string_view token, LeadingPlus leading_plus) {
  double value = 0.0;
  const TokenOutcome outcome = convert_float64(token, leading_plus, value);
  return outcome_result(outcome, value, token,
                        {MessageId::invalid_float64, MessageId::non_finite_float64});
}

Result<std::int64_t> parse_int64(std::string_view token, LeadingPlus leading_plus) {
  std::int64_t value = 0;
  const TokenOutcome outcome = convert_int64(token, leading_plus, value);
  return outcome_result(outcome, value, token,
                        {MessageId::invalid_int64, MessageId::int64_out_of_range});
}

Result<bool> parse_bool(std::string_view token) {
  if (token == "true") return true;
  if (token == "false") return false;
  return message_failure(MessageId::invalid_bool, {token});
}

// On false the column is unchanged, since each push_back comes after its conversion has succeeded.
bool try_append_token(LogicalComponent& column, std::string_view token, bool present,
                      LeadingPlus leading_plus) {
  // A missing value still takes one row, which keeps this column in step with the others; the
  // token is not examined.
  if (!present) {
    append_placeholder(column.values);
    return true;
  }
  // The variant's index is compared with LogicalType, so the alternatives of `values` must stand
  // in the order of the enumerators. The unchecked get_if results below rest on the same match.
  switch (column.values.index()) {
    case static_cast<std::size_t>(LogicalType::kFloat64): {
      // Left uninitialised on purpose: it is read only after the conversion returns kOk.
      double value;
      if (convert_float64(token, leading_plus, value) != TokenOutcome::kOk) return false;
      std::get_if<Float64Values>(&column.values)->push_back(value);
      return true;
    }
    case static_cast<std::size_t>(LogicalType::kInt64): {
      std::int64_t value;
      if (convert_int64(token, leading_plus, value) != TokenOutcome::kOk) return false;
      std::get_if<Int64Values>(&column.values)->push_back(value);
      return true;
    }
    case static_cast<std::size_t>(LogicalType::kString):
      std::get_if<StringValues>(&column.values)->push_back(token);
      return true;
    case static_cast<std::size_t>(LogicalType::kBool): {
      // Only the exact lower-case words count, as in parse_bool; "True" or "1" fails. The two must
      // accept the same tokens, or append_token would find no failure to report.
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
  // Parsing again with the same `leading_plus` reaches the same verdict as the first try, this
  // time with its message. Strings take any token, so they have no message to fetch.
  switch (column.logical_type()) {
    case LogicalType::kFloat64: return parse_float64(token, leading_plus).failure();
    case LogicalType::kInt64: return parse_int64(token, leading_plus).failure();
    case LogicalType::kBool: return parse_bool(token).failure();
    case LogicalType::kString: break;
  }
  return Status();
}

}  // namespace vellumkite
