// The float64, int64 and bool token parsers against a plain reading of the
// grammar and against strtod and strtoll: a token the grammar accepts must
// convert to the very bits the C library gives, and every other token must
// be refused with its message. The token scanners used by the typer and the
// JSON reader must stop exactly where such a token ends.
//
// Input: one settings byte (bit 0: a leading '+' is accepted), then the
// token. The byte 0xFF followed by two bytes n repeats the byte before it
// 4n times, so that tokens of thousands of digits, past every threshold of
// the exact and the fast paths, cost a few input bytes.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "decode/append_token.hpp"
#include "fuzz_support.hpp"
#include "text/number_scan.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite::fuzz {
namespace {

constexpr std::size_t kLongestToken = 1 << 17;

std::string expand_runs(std::string_view text) {
  std::string token;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != 0xFF) {
      token.push_back(text[i]);
      continue;
    }
    std::size_t count = 0;
    for (int k = 0; k < 2 && i + 1 < text.size(); ++k) {
      count = count << 8 | static_cast<unsigned char>(text[++i]);
    }
    // Past the exponent cap of the scanner (10^5) with room to spare, but
    // bounded so that strtod's long-input path keeps the run fast.
    count = std::min(4 * count, kLongestToken - std::min(kLongestToken, token.size()));
    if (!token.empty()) token.append(count, token.back());
  }
  return token;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [sign] ("0" | [1-9][0-9]*), read as the grammar is written.
bool integer_grammar(std::string_view token, LeadingPlus leading_plus, std::size_t& i) {
  i = 0;
  if (i < token.size() &&
      (token[i] == '-' || (token[i] == '+' && leading_plus == LeadingPlus::kAccepted))) {
    ++i;
  }
  const std::size_t first = i;
  while (i < token.size() && is_digit(token[i])) ++i;
  if (i == first) return false;
  return token[first] != '0' || i - first == 1;
}

bool int64_grammar(std::string_view token, LeadingPlus leading_plus) {
  std::size_t i;
  return integer_grammar(token, leading_plus, i) && i == token.size();
}

// int [. digits] [(e|E) [+|-] digits] after the integer part.
bool float64_grammar(std::string_view token, LeadingPlus leading_plus) {
  std::size_t i;
  if (!integer_grammar(token, leading_plus, i)) return false;
  if (i < token.size() && token[i] == '.') {
    const std::size_t first = ++i;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (i == first) return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (i == first) return false;
  }
  return i == token.size();
}

std::string quoted(std::string_view prefix, std::string_view token) {
  return std::string(prefix) + "'" + std::string(token) + "'";
}

void check_float64(const std::string& token, LeadingPlus leading_plus) {
  Result<double> parsed = parse_float64(token, leading_plus);
  double converted = 0;
  const TokenOutcome outcome = convert_float64(token, leading_plus, converted);
  FUZZ_REQUIRE(parsed.ok() == (outcome == TokenOutcome::kOk), "parse and convert agree");
  if (!float64_grammar(token, leading_plus)) {
    FUZZ_REQUIRE(outcome == TokenOutcome::kMalformed, "float64 refuses what the grammar refuses");
    FUZZ_REQUIRE(parsed.failure().message == quoted("invalid float64 value ", token),
                 "a malformed float64 names itself");
    FUZZ_REQUIRE(parsed.failure().category == FailureCategory::kDecode, "token failures decode");
    return;
  }
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(token.c_str(), &end);
  FUZZ_REQUIRE(end == token.c_str() + token.size(), "strtod reads every grammatical token");
  if (std::isinf(expected)) {
    FUZZ_REQUIRE(outcome == TokenOutcome::kOutOfRange, "overflow is out of range");
    FUZZ_REQUIRE(parsed.failure().message == quoted("non-finite float64 value ", token),
                 "an overflowing float64 names itself");
    return;
  }
  FUZZ_REQUIRE(outcome == TokenOutcome::kOk, "a finite grammatical float64 converts");
  FUZZ_REQUIRE(same_bits(converted, expected), "float64 agrees with strtod bit for bit");
  FUZZ_REQUIRE(same_bits(*parsed, expected), "parse_float64 agrees with strtod bit for bit");

  // The typer and the JSON reader scan a token inside a longer field: the
  // scan must stop at the token's end, before a byte outside the grammar.
  // One suffix per token, varied by its length: long tokens are slow to
  // convert, and any byte that cannot go on a number stops the scan alike.
  static constexpr const char* kSuffixes[] = {",", ";x", "\t1", "\"", " ", ":", "x", "\n", "]"};
  {
    const std::string field = token + kSuffixes[token.size() % 9];
    const char* const begin = field.data();
    const text::Float64Scan scan = text::scan_float64(begin, begin + field.size(), leading_plus);
    FUZZ_REQUIRE(scan.well_formed, "a grammatical prefix scans well formed");
    FUZZ_REQUIRE(scan.stop == begin + token.size(), "the float64 scan stops at the token's end");
    double scanned = 0;
    if (!text::convert_exactly(scan, scanned)) {
      FUZZ_REQUIRE(text::convert_scanned_float64(scan, scanned) == TokenOutcome::kOk,
                   "a scanned finite token converts");
    }
    FUZZ_REQUIRE(same_bits(scanned, expected), "the scanned value agrees with strtod");
  }
}

void check_int64(const std::string& token, LeadingPlus leading_plus) {
  Result<std::int64_t> parsed = parse_int64(token, leading_plus);
  std::int64_t converted = 0;
  const TokenOutcome outcome = convert_int64(token, leading_plus, converted);
  FUZZ_REQUIRE(parsed.ok() == (outcome == TokenOutcome::kOk), "parse and convert agree");
  if (!int64_grammar(token, leading_plus)) {
    FUZZ_REQUIRE(outcome == TokenOutcome::kMalformed, "int64 refuses what the grammar refuses");
    FUZZ_REQUIRE(parsed.failure().message == quoted("invalid int64 value ", token),
                 "a malformed int64 names itself");
    return;
  }
  errno = 0;
  char* end = nullptr;
  const long long expected = std::strtoll(token.c_str(), &end, 10);
  FUZZ_REQUIRE(end == token.c_str() + token.size(), "strtoll reads every grammatical token");
  if (errno == ERANGE) {
    FUZZ_REQUIRE(outcome == TokenOutcome::kOutOfRange, "past 64 bits is out of range");
    FUZZ_REQUIRE(parsed.failure().message == quoted("int64 value is out of range: ", token),
                 "an out-of-range int64 names itself");
    return;
  }
  FUZZ_REQUIRE(outcome == TokenOutcome::kOk && converted == expected, "int64 agrees with strtoll");
  FUZZ_REQUIRE(*parsed == expected, "parse_int64 agrees with strtoll");
  const std::string field = token + ",";
  const text::Int64Scan scan =
      text::scan_int64(field.data(), field.data() + field.size(), leading_plus);
  FUZZ_REQUIRE(scan.well_formed && scan.in_range && scan.value() == expected &&
                   scan.stop == field.data() + token.size(),
               "the int64 scan stops at the token's end with its value");
}

// The column appenders take exactly what the parsers take, and a refused
// token leaves the column as it was.
void check_append(const std::string& token, LeadingPlus leading_plus) {
  for (LogicalType type :
       {LogicalType::kFloat64, LogicalType::kInt64, LogicalType::kString, LogicalType::kBool}) {
    LogicalComponent column = LogicalComponent::vector("c", type);
    bool accepted = false;
    switch (type) {
      case LogicalType::kFloat64: accepted = parse_float64(token, leading_plus).ok(); break;
      case LogicalType::kInt64: accepted = parse_int64(token, leading_plus).ok(); break;
      case LogicalType::kString: accepted = true; break;
      case LogicalType::kBool: accepted = parse_bool(token).ok(); break;
    }
    FUZZ_REQUIRE(try_append_token(column, token, true, leading_plus) == accepted,
                 "try_append_token takes what the parser takes");
    FUZZ_REQUIRE(value_count(column.values) == (accepted ? 1u : 0u),
                 "a refused token leaves the column unchanged");
    Status appended = append_token(column, token, true, leading_plus);
    FUZZ_REQUIRE(appended.ok() == accepted, "append_token takes what the parser takes");
    if (!appended.ok()) check_failure(appended.failure(), {FailureCategory::kDecode});
    FUZZ_REQUIRE(value_count(column.values) == (accepted ? 2u : 0u),
                 "append_token leaves a refused column unchanged");
    FUZZ_REQUIRE(try_append_token(column, token, false, leading_plus),
                 "a missing entry always appends");
    FUZZ_REQUIRE(is_placeholder(column.values, value_count(column.values) - 1),
                 "a missing entry appends the placeholder");
  }
  Result<bool> boolean = parse_bool(token);
  FUZZ_REQUIRE(boolean.ok() == (token == "true" || token == "false"), "bools are two words");
  if (boolean.ok()) FUZZ_REQUIRE(*boolean == (token == "true"), "the bool is its word");
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  fuzz::FuzzInput input(data, size);
  const LeadingPlus leading_plus = input.flag() ? LeadingPlus::kAccepted : LeadingPlus::kRejected;
  const std::string token = fuzz::expand_runs(input.rest());
  fuzz::check_float64(token, leading_plus);
  fuzz::check_int64(token, leading_plus);
  if (token.size() < 4096) fuzz::check_append(token, leading_plus);
  return 0;
}
