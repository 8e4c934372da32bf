/*
 * Checks the two steps that turn JSON into typed columns, apart from the decoding of a whole
 * document: append_json_value stores one value as one row, and apply_hif_attrs fills the weight
 * and attribute columns from one record. Each case parses its JSON from text, runs against newly
 * made columns and is compared through describe_rows, or by the failure message when the call
 * refuses it. The case tables fix which JSON kinds a column type takes and, for rows with two
 * faults, which one is reported.
 */
#include "graph/hif_columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/column_description.hpp"
#include "json/json_reader.hpp"
#include "test_support.hpp"

namespace vellumkite {
namespace {

using testing::describe_rows;

constexpr LogicalType kFloat64 = LogicalType::kFloat64;
constexpr LogicalType kInt64 = LogicalType::kInt64;
constexpr LogicalType kString = LogicalType::kString;
constexpr LogicalType kBool = LogicalType::kBool;

// The text has to be valid JSON. EXPECT is used because gtest's ASSERT macros need a function that
// returns void, and so the document is taken even after a failed check.
JsonDocument parse(const std::string& text) {
  Result<JsonDocument> document = read_json_document(testing::stream_of(text));
  EXPECT_TRUE(document.ok()) << text << ": " << document.failure().message;
  return std::move(document).value();
}

struct ValueCase {
  std::string json;
  LogicalType type;
  // False lets null through as a missing entry; true refuses null with the same message as any
  // other wrong kind.
  bool required;
  std::string expected;  // the stored row, or the failure message
};

// Each value is appended after a first row, so a failure must leave that
// row alone and a success must add exactly one.
TEST(AppendJsonValue, StoresOnlyTheKindsEachTypeTakes) {
  // The message depends on the column's type alone: null, "1.5" and [1] all get this one when
  // offered to a float64 column.
  const std::string binary64 = "expected a binary64 JSON number";
  const std::string int64 = "expected an int64 JSON value";
  const std::string string = "expected a JSON string";
  const std::string boolean = "expected a JSON boolean";
  const std::vector<ValueCase> cases = {
      {"1.5", kFloat64, true, "1.5"},
      {"-7", kFloat64, true, "-7"},
      {"-0", kFloat64, true, "-0"},
      {"1e3", kFloat64, true, "1000"},
      // Integers round to the nearest binary64.
      {"9007199254740993", kFloat64, true, "9007199254740992"},
      {"18446744073709551615", kFloat64, true, "1.8446744073709552e+19"},
      {"\"1.5\"", kFloat64, true, binary64},
      {"true", kFloat64, false, binary64},
      {"[1]", kFloat64, false, binary64},
      {"null", kFloat64, true, binary64},
      {"null", kFloat64, false, "NA"},

      {"9223372036854775807", kInt64, true, "9223372036854775807"},
      {"-9223372036854775808", kInt64, true, "-9223372036854775808"},
      {"0", kInt64, true, "0"},
      {"9223372036854775808", kInt64, true, int64},
      {"-9223372036854775809", kInt64, true, int64},
      {"3.0", kInt64, true, int64},
      {"1e3", kInt64, true, int64},
      {"-0", kInt64, true, int64},
      {"\"3\"", kInt64, true, int64},
      {"{}", kInt64, false, int64},
      {"null", kInt64, true, int64},
      {"null", kInt64, false, "NA"},

      {"\"\"", kString, true, "''"},
      {"\"caf\\u00e9\"", kString, true, "'caf\xC3\xA9'"},
      {"3", kString, true, string},
      {"false", kString, false, string},
      {"[\"a\"]", kString, false, string},
      {"null", kString, true, string},
      {"null", kString, false, "NA"},

      {"true", kBool, true, "true"},
      {"false", kBool, true, "false"},
      {"1", kBool, true, boolean},
      {"\"true\"", kBool, false, boolean},
      {"null", kBool, true, boolean},
      {"null", kBool, false, "NA"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.json + " into " + std::string(logical_type_name(c.type)) +
                 (c.required ? ", required" : ", nullable"));
    // Element 0 is the null behind the first row and element 1 is the value under test.
    const JsonDocument document = parse("[null, " + c.json + "]");
    LogicalComponent column = LogicalComponent::vector("c", c.type);
    // Nullable whatever the case says, since this row is meant to be NA even where the case itself
    // requires a value.
    ASSERT_TRUE(append_json_value(column, document.root().element(0), false).ok());
    const Status appended = append_json_value(column, document.root().element(1), c.required);
    if (appended.ok()) {
      EXPECT_EQ(describe_rows(column), "NA " + c.expected);
    } else {
      EXPECT_EQ(appended.failure().message, c.expected);
      EXPECT_EQ(appended.failure().category, FailureCategory::kDecode);
      EXPECT_EQ(describe_rows(column), "NA");
      EXPECT_EQ(value_count(column.values), 1u);
    }
  }
}

struct AttrsCase {
  std::string row;
  std::string expected;  // each column's rows, "|" between columns; or the failure
};

// A declaration with a weight and four attributes, one of each type; one of them is
// named "weight", which is an attribute like any other inside "attrs".
HifTableSpec full_spec() {
  // The order here is the column order: true puts the weight first, then the attributes follow as
  // listed, which makes five columns.
  return {true, {{"size", kInt64}, {"weight", kFloat64}, {"label", kString}, {"ok", kBool}}};
}

// Runs one row against columns of its own, so no case sees another's rows. After a failure only
// the message is returned, so what a refused row leaves in the columns is not compared.
std::string apply_to_fresh_columns(const std::string& row, const HifTableSpec& declaration) {
  TopologyTable columns;
  add_attribute_columns(columns, declaration);
  const JsonDocument document = parse(row);
  HifAttributeNames names(declaration);
  // This table has no ID columns, so data() points straight at the weight column, or at the first
  // attribute where no weight is declared.
  const Status applied = apply_hif_attrs(columns.data(), document.root(), declaration, names);
  if (!applied.ok()) return applied.failure().message;
  std::string out;
  for (const LogicalComponent& column : columns) {
    // An empty text marks the first column reliably, because a column with one row describes as at
    // least NA.
    out += (out.empty() ? "" : "|") + describe_rows(column);
  }
  return out;
}

TEST(ApplyHifAttrs, FillsTheWeightThenEachDeclaredAttribute) {
  const std::vector<AttrsCase> cases = {
      {R"({"weight": 0.5, "attrs": {"size": 3, "weight": 2, "label": "a", "ok": true}})",
       "0.5|3|2|'a'|true"},
      {R"({"node": 1})", "NA|NA|NA|NA|NA"},
      {R"({"attrs": {}})", "NA|NA|NA|NA|NA"},
      {R"({"weight": null, "attrs": {"label": null, "ok": false}})", "NA|NA|NA|NA|false"},
      {R"({"weight": -2, "attrs": {"weight": 3}})", "-2|NA|3|NA|NA"},
      {R"({"attrs": {"size": 2, "size": 5}})", "NA|5|NA|NA|NA"},
  };
  for (const AttrsCase& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(apply_to_fresh_columns(c.row, full_spec()), c.expected);
  }
}

// Each row holds a fault for two rules where it can, and expects the earlier:
// "attrs" as a whole, then the weight, then the attribute values in order.
TEST(ApplyHifAttrs, ChecksAttrsThenWeightThenValues) {
  // Values are read in the order declared here, not in the document's: the last case writes
  // "label" first, yet the int64 fault of "size" is the one reported.
  const HifTableSpec no_weight{false, {{"size", kInt64}, {"label", kString}}};
  const std::vector<AttrsCase> cases = {
      {R"({"attrs": [1], "weight": 1})", "HIF attrs must be an object"},
      {R"({"attrs": null})", "HIF attrs must be an object"},
      {R"({"attrs": "size"})", "HIF attrs must be an object"},
      {R"({"attrs": {"colour": 1}, "weight": 1})", "undeclared HIF attribute"},
      // Keys match byte for byte.
      {R"({"attrs": {"Size": 3}})", "undeclared HIF attribute"},
      {R"({"attrs": {"size ": 3}})", "undeclared HIF attribute"},
      // The later "size" is an int64; the undeclared key still fails first.
      {R"({"attrs": {"size": 3.0, "zzz": 1}})", "undeclared HIF attribute"},
      {R"({"weight": null})", "undeclared HIF weight"},
      {R"({"weight": 1, "attrs": {"size": "x"}})", "undeclared HIF weight"},
      {R"({"attrs": {"size": 3.0}})", "expected an int64 JSON value"},
      {R"({"attrs": {"size": 1, "label": 1}})", "expected a JSON string"},
      {R"({"attrs": {"label": 1, "size": 1.5}})", "expected an int64 JSON value"},
  };
  for (const AttrsCase& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(apply_to_fresh_columns(c.row, no_weight), c.expected);
  }
  // With the weight declared, its value is judged before those in "attrs". In the first case both
  // "hello" and "size" are wrong; reading the attributes first would give the int64 message
  // instead.
  const std::vector<AttrsCase> weighted = {
      {R"({"weight": "hello", "attrs": {"size": "x"}})", "expected a binary64 JSON number"},
      {R"({"weight": [1]})", "expected a binary64 JSON number"},
      {R"({"weight": true})", "expected a binary64 JSON number"},
      {R"({"weight": 1, "attrs": {"ok": "yes"}})", "expected a JSON boolean"},
      {R"({"weight": 1, "attrs": {"weight": {}}})", "expected a binary64 JSON number"},
  };
  for (const AttrsCase& c : weighted) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(apply_to_fresh_columns(c.row, full_spec()), c.expected);
  }
}

}  // namespace
}  // namespace vellumkite
