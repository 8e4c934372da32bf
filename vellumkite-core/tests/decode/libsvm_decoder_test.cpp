/*
 * Checks the LIBSVM decoder against hand-written records, generated ones and files packed by the
 * gzip and bzip2 tools. A recipe and some bytes go through decode, and expect_decoded compares the
 * feature matrix and label column with values worked out apart from the decoder; failures are
 * compared by message, an empty one meaning success. varied_records makes a text together with its
 * expected result, taking its numbers from parse_float64. Further tests cover recipe checks, the
 * points at which the interrupt poll runs, the release of streams, and the split decode, which
 * reads the training data before the test data.
 */
#include "vellumkite/libsvm_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "decode/feature_index.hpp"
#include "host_system.hpp"
#include "test_support.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {
namespace {

namespace fs = std::filesystem;

using testing::stream_of;
using testing::stream_shapes;

using Components = std::vector<LogicalComponent>;

// 2^53 - 1 = 9007199254740991, the largest feature count the decoder takes; the recipe test shows
// kWidest + 1 refused. Tests on generated records use it so that none of their large indices is
// out of range.
constexpr std::uint64_t kWidest = (std::uint64_t{1} << 53) - 1;

LibsvmRecipe recipe_of(std::uint64_t feature_count = 10,
                       LogicalType label_type = LogicalType::kFloat64,
                       std::string target_name = "y") {
  return LibsvmRecipe{std::move(target_name), feature_count, label_type};
}

// The message of the decode's failure, or "" on success.
std::string failure_of(const Result<Components>& decoded) {
  return decoded.ok() ? "" : decoded.failure().message;
}

Result<Components> decode(std::string bytes, const LibsvmRecipe& recipe = recipe_of(),
                          const InterruptPoll& interrupt_poll = {}) {
  return decode_libsvm(stream_of(std::move(bytes)), recipe, interrupt_poll);
}

// Compressed sparse rows: the entries of row r lie from row_offsets[r] up to, not including,
// row_offsets[r + 1], so there is one more offset than rows, and zero rows is {0}. Column indices
// are zero-based though the text counts from 1: the record 1 3:0.5 7:-2 gives offsets {0, 2},
// columns {2, 6} and values {0.5, -2}.
struct SparseRows {
  IndexValues row_offsets;
  IndexValues column_indices;
  Float64Values values;
};

// The two components in their fixed form, holding `rows` and `labels`.
void expect_decoded(const Components& components, const LibsvmRecipe& recipe,
                    const SparseRows& rows, const ComponentValues& labels,
                    std::string_view prefix = "") {
  // A failed ASSERT leaves just this helper, which guards the two element accesses below; the
  // calling test goes on.
  ASSERT_EQ(components.size(), 2u);
  const LogicalComponent& features = components[0];
  EXPECT_EQ(features.name, std::string(prefix) + "features");
  EXPECT_EQ(features.kind, ComponentKind::kSparseMatrix);
  EXPECT_EQ(features.logical_type(), LogicalType::kFloat64);
  EXPECT_EQ(features.rows, rows.row_offsets.size() - 1);
  EXPECT_EQ(features.columns, recipe.feature_count);
  EXPECT_EQ(features.row_offsets, rows.row_offsets);
  EXPECT_EQ(features.column_indices, rows.column_indices);
  EXPECT_EQ(testing::values_of<Float64Values>(features), rows.values);
  EXPECT_TRUE(features.valid.empty());
  const LogicalComponent& target = components[1];
  EXPECT_EQ(target.name, std::string(prefix) + recipe.target_name);
  EXPECT_EQ(target.kind, ComponentKind::kVector);
  EXPECT_EQ(target.values, labels);
  EXPECT_EQ(target.valid, ValidityFlags(value_count(labels), 1));
}

struct DecodeCase {
  std::string bytes;
  LibsvmRecipe recipe;
  SparseRows rows;
  ComponentValues labels;
};

TEST(DecodeLibsvm, BuildsSparseRowsAndLabels) {
  const LibsvmRecipe int64_labels = recipe_of(10, LogicalType::kInt64);
  // A record with just a label repeats the previous offset: labels 1, -2 and 3.5 with one feature
  // in the second record give offsets {0, 0, 1, 1}. Tabs and runs of blanks may separate tokens
  // and trail a record, and a plus sign may stand before labels and values. Long decimals round to
  // the nearest double, as the first value of the last case rounds to 0.1.
  const std::vector<DecodeCase> cases = {
      {"1 3:0.5 7:-2", recipe_of(), {{0, 2}, {2, 6}, {0.5, -2}}, Float64Values{1}},
      {"1 3:0.5 7:-2\n", int64_labels, {{0, 2}, {2, 6}, {0.5, -2}}, Int64Values{1}},
      {"", recipe_of(), {{0}, {}, {}}, Float64Values{}},
      // A label alone is a row with no stored value.
      {"1\n-2 4:1\n3.5\n", recipe_of(), {{0, 0, 1, 1}, {3}, {1}}, Float64Values{1, -2, 3.5}},
      {"7 \n", int64_labels, {{0, 0}, {}, {}}, Int64Values{7}},
      {"2\t1:1  2:2 \t 10:+3.5e1\t \n",
       recipe_of(),
       {{0, 3}, {0, 1, 9}, {1, 2, 35}},
       Float64Values{2}},
      {"+1 1:1\n", recipe_of(), {{0, 1}, {0}, {1}}, Float64Values{1}},
      {"+1 1:1\n", int64_labels, {{0, 1}, {0}, {1}}, Int64Values{1}},
      {"-9223372036854775808\n9223372036854775807\n",
       recipe_of(1, LogicalType::kInt64),
       {{0, 0, 0}, {}, {}},
       Int64Values{std::numeric_limits<std::int64_t>::min(), 9223372036854775807}},
      // Indices are compared within a record only.
      {"1 5:1 9:2\n0 1:3\n", recipe_of(), {{0, 2, 3}, {4, 8, 0}, {1, 2, 3}}, Float64Values{1, 0}},
      {"1 2:1\r\n-0 3:5e-324 4:-1.7976931348623157e308",
       recipe_of(),
       {{0, 1, 3},
        {1, 2, 3},
        {1, std::numeric_limits<double>::denorm_min(), -1.7976931348623157e308}},
       Float64Values{1, -0.0}},
      // However wide the matrix, only the stored values take room.
      {"1 1:1 9007199254740991:-2.5\n",
       recipe_of(kWidest),
       {{0, 2}, {0, kWidest - 1}, {1, -2.5}},
       Float64Values{1}},
      {"1 1:0.1000000000000000055511151231257827 2:123456789012345678901234567890\n",
       recipe_of(),
       {{0, 2}, {0, 1}, {0.1, 1.2345678901234568e29}},
       Float64Values{1}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    Result<Components> decoded = decode(c.bytes, c.recipe);
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    expect_decoded(*decoded, c.recipe, c.rows, c.labels);
  }
}

struct RejectCase {
  std::string bytes;
  std::string message;
  LogicalType label_type = LogicalType::kFloat64;
};

TEST(DecodeLibsvm, RejectsWithTheFirstFailingCheck) {
  // Twenty digits of this size still fit in 64 bits, yet the answer must be the same as for index
  // 11 in a matrix of 10 columns.
  const std::string twenty_digits = "12345678901234567890";
  // The checks run in a fixed order: the record as a whole, the label, then for each feature its
  // colon, index form, range, order against the previous index, value, and lastly whether the
  // value is zero. So 3:0 after 3:1 is reported as a duplicate, not as a stored zero. A value such
  // as 1e-400 rounds to zero and is refused like a written 0.
  const std::vector<RejectCase> cases = {
      {"1 1:1\n\n2\n", "LIBSVM records must be nonblank without leading whitespace"},
      {" 1 1:1\n", "LIBSVM records must be nonblank without leading whitespace"},
      {"\t1\n", "LIBSVM records must be nonblank without leading whitespace"},
      // The whole record is checked before any token.
      {"x\xFF 1:1\n", "invalid UTF-8 at record 1"},
      {"1 1:1\n2 2:x\r3\n", "bare carriage return at record 2"},
      {"\xEF\xBB\xBF"
       "1 1:1\n",
       "artifact has a UTF-8 byte-order mark"},
      {"1.5 1:1\n", "invalid LIBSVM label: invalid int64 value '1.5'", LogicalType::kInt64},
      {"9223372036854775808\n",
       "invalid LIBSVM label: int64 value is out of range: '9223372036854775808'",
       LogicalType::kInt64},
      {"x 0:0\n", "invalid LIBSVM label: invalid float64 value 'x'"},
      {"1e999\n", "invalid LIBSVM label: non-finite float64 value '1e999'"},
      {"1\v 1:1\n", "invalid LIBSVM label: invalid float64 value '1\v'"},
      {"1 5\n", "invalid feature token"},
      {"1 3:1\t5\n", "invalid feature token"},
      {"1 0:1\n", "feature index is out of range"},
      {"1 11:1\n", "feature index is out of range"},
      {"1 " + twenty_digits + ":1\n", "feature index is out of range"},
      {"1 01:1\n", "invalid feature index"},
      {"1 +1:1\n", "invalid feature index"},
      {"1 -1:1\n", "invalid feature index"},
      {"1 :1\n", "invalid feature index"},
      {"1 a:1\n", "invalid feature index"},
      {"1 1a:1\n", "invalid feature index"},
      {"1 3:1 3:2\n", "duplicate feature index"},
      {"1 3:1 2:1\n", "feature indices must be strictly increasing"},
      // Only the previous index counts: 1 repeats the first but is below 3.
      {"1 1:1 3:1 1:1\n", "feature indices must be strictly increasing"},
      {"1 2:\n", "invalid feature value: invalid float64 value ''"},
      {"1 2:1:5\n", "invalid feature value: invalid float64 value '1:5'"},
      {"1 2:1e999\n", "invalid feature value: non-finite float64 value '1e999'"},
      {"1 2:nan\n", "invalid feature value: invalid float64 value 'nan'"},
      {"1 2:1.\n", "invalid feature value: invalid float64 value '1.'"},
      {"1 2:1\v\n", "invalid feature value: invalid float64 value '1\v'"},
      {"1 2:0\n", "stored sparse zero is invalid"},
      {"1 2:-0.0\n", "stored sparse zero is invalid"},
      {"1 2:0e5\n", "stored sparse zero is invalid"},
      {"1 2:1e-400\n", "stored sparse zero is invalid"},
      {"1 2:-1e-400\n", "stored sparse zero is invalid"},
      // The index is judged before the value, the label before both.
      {"1 11:x\n", "feature index is out of range"},
      {"1 3:1 3:0\n", "duplicate feature index"},
      {"1 3:1 2:nan\n", "feature indices must be strictly increasing"},
      {"1 a:0\n", "invalid feature index"},
      {"y 1:1 1:1\n", "invalid LIBSVM label: invalid float64 value 'y'"},
      // Messages of later records carry no record number.
      {"1 1:1\n2 1:1\n3 2:0\n", "stored sparse zero is invalid"},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    Result<Components> decoded = decode(c.bytes, recipe_of(10, c.label_type));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().message, c.message);
    EXPECT_EQ(decoded.failure().category, FailureCategory::kDecode);
  }
}

TEST(ParseFeatureIndex, AcceptsPlainDecimalsOnly) {
  // The parser takes 0 and values past kWidest; whether an index fits the matrix is for the
  // decoder to judge, which refuses 0:1. Nineteen digits cannot overflow, as 9999999999999999999
  // is below 2^64.
  const std::vector<std::pair<std::string, std::uint64_t>> accepted = {
      {"0", 0},
      {"7", 7},
      {"10", 10},
      {"9007199254740992", 9007199254740992},
      {"9999999999999999999", 9999999999999999999ULL}};
  for (const auto& [text, index] : accepted) {
    SCOPED_TRACE(text);
    Result<std::uint64_t> parsed = parse_feature_index(text);
    ASSERT_TRUE(parsed.ok()) << parsed.failure().message;
    EXPECT_EQ(*parsed, index);
  }
  // 10000000000000000000 would fit in 64 bits, but with 20 digits it already counts as out of
  // range. A number that is merely too long is told apart from malformed text, which is why the
  // last two rows give the other message.
  const std::vector<std::pair<std::string, std::string>> rejected = {
      {"", "invalid feature index"},
      {"00", "invalid feature index"},
      {"012", "invalid feature index"},
      {"+1", "invalid feature index"},
      {"-1", "invalid feature index"},
      {" 1", "invalid feature index"},
      {"1.0", "invalid feature index"},
      {"1e3", "invalid feature index"},
      {"10000000000000000000", "feature index is out of range"},
      {std::string(400, '9'), "feature index is out of range"},
      // Past 19 characters a non-digit or a leading zero still makes it malformed.
      {"1234567890123456789x", "invalid feature index"},
      {"01234567890123456789", "invalid feature index"},
  };
  for (const auto& [text, message] : rejected) {
    SCOPED_TRACE(text);
    Result<std::uint64_t> parsed = parse_feature_index(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.failure().message, message);
    EXPECT_EQ(parsed.failure().category, FailureCategory::kDecode);
  }
}

// Value texts of every form the grammar allows, most of them off the fast
// conversion: long mantissas, subnormals, the extremes, ties.
const std::vector<std::string>& value_texts() {
  // None of these may be zero: varied_records uses them as feature values, and a stored zero fails
  // the decode. 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even
  // one, 9007199254740992. 2.2250738585072011e-308 lies just below the smallest normal double.
  static const std::vector<std::string> texts = {
      "1",
      "0.5",
      "-2",
      "+0.25",
      "0.123",
      "-123.45",
      "1e-5",
      "1E+10",
      "+7.5e-3",
      "4.9e-324",
      "2.2250738585072011e-308",
      "1.7976931348623157e308",
      "0.1234567890123456789012345",
      "123456789012345678901234",
      "0.00000000000000000000001234567890123456789",
      "9007199254740993",
      "-9007199254740993",
      "0.3",
      "1.0000000000000002",
      "5e-324",
      "123456.7",
      "-1234567.8",
      "0.1234567",
      "99999999",
  };
  return texts;
}

// Comparing bits is stricter than ==, which takes -0.0 and 0.0 as equal.
std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::vector<std::uint64_t> bits_of(const Float64Values& values) {
  std::vector<std::uint64_t> bits;
  for (double value : values) bits.push_back(bits_of(value));
  return bits;
}

// Records of varied blanks, line ends, index gaps and value forms, with the
// rows and labels that the token rules give them.
struct VariedRecords {
  std::string text;
  // The leading offset 0 is there from the start, so the generator just appends one end offset per
  // record.
  SparseRows rows{{0}, {}, {}};
  Float64Values labels;
};

// Builds the text and its expected decode side by side. record_count must be at least 1, since the
// end of the text is trimmed without a check for empty. The same seed gives the same records,
// because the standard fixes the output of mt19937.
VariedRecords varied_records(std::size_t record_count, std::uint32_t seed) {
  static const std::string blanks[] = {" ", "\t", "  ", " \t "};
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  VariedRecords records;
  for (std::size_t record = 0; record < record_count; ++record) {
    const std::string& label = value_texts()[pick(value_texts().size())];
    records.text += label;
    // parse_float64 is the yardstick: the decoder must give the same double by whatever route it
    // reads the text.
    records.labels.push_back(parse_float64(label, LeadingPlus::kAccepted).value());
    // Starting from 0 for each record and adding at least 1 keeps the indices strictly increasing
    // and above 0. At most 11 steps of at most 2^40 stay below 2^44, well within kWidest.
    std::uint64_t index = 0;
    for (std::size_t feature = pick(12); feature > 0; --feature) {
      // Mostly small steps, now and then a leap towards the widest index.
      index += pick(8) == 0 ? 1 + random() % (std::uint64_t{1} << 40) : 1 + pick(300);
      const std::string& value = value_texts()[pick(value_texts().size())];
      records.text += blanks[pick(4)] + std::to_string(index) + ":" + value;
      records.rows.column_indices.push_back(index - 1);
      records.rows.values.push_back(parse_float64(value, LeadingPlus::kAccepted).value());
    }
    // Pushed for records without features too, where it repeats the previous offset.
    records.rows.row_offsets.push_back(records.rows.values.size());
    if (pick(5) == 0) records.text += blanks[pick(4)];
    records.text += pick(3) == 0 ? "\r\n" : "\n";
  }
  records.text.pop_back();  // a last line without its line feed
  // Drops the other half of a CRLF end, so that no carriage return is left without its line feed,
  // which the decoder would refuse.
  if (records.text.back() == '\r') records.text.pop_back();
  return records;
}

TEST(DecodeLibsvm, ValuesMatchTheGrammarBitForBitWhateverTheBufferBoundaries) {
  const VariedRecords records = varied_records(1500, 5);
  const LibsvmRecipe recipe = recipe_of(kWidest);
  // The same text is decoded in each shape against one expectation, so a token or line end split
  // between two reads must not change the result.
  for (testing::StreamShape shape : stream_shapes()) {
    SCOPED_TRACE(::testing::Message() << "chunk " << shape.chunk << " buffer " << shape.buffer);
    Result<Components> decoded = decode_libsvm(stream_of(records.text, shape), recipe, {});
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    expect_decoded(*decoded, recipe, records.rows, records.labels);
    EXPECT_EQ(bits_of(testing::values_of<Float64Values>(decoded->at(0))),
              bits_of(records.rows.values));
    EXPECT_EQ(bits_of(testing::values_of<Float64Values>(decoded->at(1))), bits_of(records.labels));
  }
}

// Enough values that the stored columns move to larger storage several times
// and have their pages faulted in over several stretches.
TEST(DecodeLibsvm, ValuesSurviveTheColumnsGrowingManyTimes) {
  const VariedRecords records = varied_records(80000, 7);
  // With 0 to 11 features per record, 5.5 on average, 80000 records give about 440000 values; the
  // check keeps the test from shrinking unnoticed if the generator changes.
  ASSERT_GT(records.rows.values.size(), std::size_t{400000});
  const LibsvmRecipe recipe = recipe_of(kWidest);
  Result<Components> decoded = decode(records.text, recipe);
  ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
  expect_decoded(*decoded, recipe, records.rows, records.labels);
  EXPECT_EQ(bits_of(testing::values_of<Float64Values>(decoded->at(0))),
            bits_of(records.rows.values));
}

TEST(DecodeLibsvm, RejectsBadRecipesBeforeReading) {
  // The matrix component is named features, so a target of that name would clash; Features differs
  // by case and is accepted below. Feature counts must lie in 1 to kWidest, and string and bool
  // labels are refused.
  const std::vector<LibsvmRecipe> recipes = {
      recipe_of(0),
      recipe_of(kWidest + 1),
      recipe_of(std::numeric_limits<std::uint64_t>::max()),
      recipe_of(10, LogicalType::kFloat64, ""),
      recipe_of(10, LogicalType::kFloat64, "features"),
      recipe_of(10, LogicalType::kString),
      recipe_of(10, LogicalType::kBool),
  };
  for (const LibsvmRecipe& recipe : recipes) {
    SCOPED_TRACE(::testing::Message() << recipe.feature_count << " '" << recipe.target_name << "'");
    // A stream that fails on its first read shows that nothing was read.
    Result<Components> decoded = decode_libsvm(testing::failing_stream(""), recipe, {});
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().message, "invalid LIBSVM recipe");
    EXPECT_EQ(decoded.failure().category, FailureCategory::kUnsupportedDecoder);
  }
  for (const LibsvmRecipe& recipe :
       {recipe_of(1), recipe_of(kWidest, LogicalType::kInt64, "Features"),
        LibsvmRecipe{"features_", 1}}) {
    // A label alone is a complete record, so it decodes even with a single column and for either
    // label type.
    EXPECT_EQ(failure_of(decode("1\n", recipe)), "");
  }
}

TEST(DecodeLibsvm, PassesStreamFailuresThroughUnchanged) {
  // The second stream fails after two complete records, and those must not come back as a partial
  // success.
  for (const std::string& bytes : {std::string(), std::string("1 1:1\n2\n")}) {
    Result<Components> decoded = decode_libsvm(testing::failing_stream(bytes), recipe_of(), {});
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().message, "truncated input");
    EXPECT_EQ(decoded.failure().category, FailureCategory::kIo);
  }
}

// Records 1..n, each with one feature; record `bad_record` stores a zero.
std::string numbered_records(int n, int bad_record = 0) {
  std::string text;
  for (int record = 1; record <= n; ++record) {
    // 1:0 is well formed and fails just at the stored-zero check, so its failure shows that the
    // record was read as far as its value.
    text += std::to_string(record) + (record == bad_record ? " 1:0\n" : " 1:1\n");
  }
  return text;
}

// An interrupt poll that counts its calls and reports an interrupt on call
// `fail_at` (never when 0).
struct CountingPoll {
  int calls = 0;
  int fail_at = 0;
  InterruptPoll poll() {
    // The function holds a pointer to this counter, so the counter must outlive it and stay in
    // place. calls is raised before the comparison, so a fail_at of 0 never matches.
    return [this]() -> Status {
      ++calls;
      return calls == fail_at ? Status(Failure::interrupted()) : Status();
    };
  }
};

TEST(DecodeLibsvm, PollsAtEntryEvery1024RecordsAndAtTheEnd) {
  CountingPoll counter;
  const auto run = [&](const std::string& text, int fail_at,
                       const LibsvmRecipe& recipe = recipe_of()) {
    // Assigning in place resets the count while the address that poll() captures stays the same.
    counter = CountingPoll{0, fail_at};
    Result<Components> decoded = decode(text, recipe, counter.poll());
    if (!decoded.ok() && decoded.failure().message == "interrupted") {
      EXPECT_EQ(decoded.failure().category, FailureCategory::kInterrupted);
    }
    return failure_of(decoded);
  };
  EXPECT_EQ(run(numbered_records(3000), 0), "");
  EXPECT_EQ(counter.calls, 4);  // entry, records 1024 and 2048, end
  // The poll after record 2048 and the final poll are separate, so ending on the boundary still
  // gives 4.
  EXPECT_EQ(run(numbered_records(2048), 0), "");
  EXPECT_EQ(counter.calls, 4);
  EXPECT_EQ(run("", 0), "");
  EXPECT_EQ(counter.calls, 2);
  // The entry poll comes before the recipe check.
  EXPECT_EQ(run(numbered_records(10), 1, recipe_of(0)), "interrupted");
  EXPECT_EQ(run(numbered_records(10), 2), "interrupted");  // the final poll discards the result
  // The poll after record 1024 runs before record 1025 is read.
  EXPECT_EQ(run(numbered_records(3000, 1025), 2), "interrupted");
  // Record 1024 fails before its poll is due, so the entry poll is the one call counted.
  EXPECT_EQ(run(numbered_records(3000, 1024), 2), "stored sparse zero is invalid");
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(run(numbered_records(3000, 2049), 3), "interrupted");
  EXPECT_EQ(counter.calls, 3);
}

TEST(DecodeLibsvm, ReleasesTheStreamOnEveryOutcome) {
  const InterruptPoll interrupted = [] { return Status(Failure::interrupted()); };
  const std::vector<std::tuple<std::string, LibsvmRecipe, bool>> cases = {
      {"1 1:1\n", recipe_of(), false},   // success
      {"1 1:1\n", recipe_of(0), false},  // bad recipe
      {"1 1:0\n", recipe_of(), false},   // bad record
      {"1 1:1\n", recipe_of(), true},    // interrupted
  };
  for (const auto& [bytes, recipe, interrupt] : cases) {
    SCOPED_TRACE(bytes);
    int released = 0;
    (void)decode_libsvm(testing::watched_stream(bytes, [&] { ++released; }), recipe,
                        interrupt ? interrupted : InterruptPoll());
    // Checked once the call has returned: by then the stream must have been released, and just
    // once.
    EXPECT_EQ(released, 1);
  }
}

TEST(DecodeLibsvmSplit, GivesTrainingThenTestComponentsPrefixed) {
  const LibsvmRecipe recipe = recipe_of(5, LogicalType::kInt64);
  Result<Components> decoded =
      decode_libsvm_split(stream_of("1 1:1 5:2\n2\n-3 4:0.5\n"), stream_of("4 2:-1\n"), recipe, {});
  ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
  ASSERT_EQ(decoded->size(), 4u);
  // The first two components are the training matrix and labels, the last two those of the test
  // data, so each half can be checked as a plain decode with a name prefix.
  const Components train(decoded->begin(), decoded->begin() + 2);
  const Components test(decoded->begin() + 2, decoded->end());
  expect_decoded(train, recipe, {{0, 2, 2, 3}, {0, 4, 3}, {1, 2, 0.5}}, Int64Values{1, 2, -3},
                 "train_");
  expect_decoded(test, recipe, {{0, 1}, {1}, {-1}}, Int64Values{4}, "test_");
}

struct SplitCase {
  std::string name;
  std::string train;
  std::string test;
  LibsvmRecipe recipe;
  int fail_at;  // the poll call that reports an interrupt, 0 for none
  std::string message;
  int polls;  // entry and end polls show which artifacts were read through
};

TEST(DecodeLibsvmSplit, EitherArtifactFailsTheWholeDecode) {
  // The poll counts follow from one entry and one end poll per artifact plus one per 1024 records.
  // For 2048 training records that is 4, and the entry poll of the test artifact makes 5 before
  // its duplicate index fails. With 10 records each, call 3 is the entry poll of the test
  // artifact. A failure in the training data or the recipe stops at 1, so the test artifact is not
  // begun.
  const std::vector<SplitCase> cases = {
      {"bad training", "1 1:1\nx\n", "1 1:1\n", recipe_of(), 0,
       "invalid LIBSVM label: invalid float64 value 'x'", 1},
      {"bad recipe", "1 1:1\n", "1 1:1\n", recipe_of(0), 0, "invalid LIBSVM recipe", 1},
      // Training is read to its end poll before the test artifact is opened.
      {"bad test", numbered_records(2048), "1 1:1\n1 1:1 1:2\n", recipe_of(), 0,
       "duplicate feature index", 5},
      {"interrupted in test", numbered_records(10), numbered_records(10), recipe_of(), 3,
       "interrupted", 3},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    int released = 0;
    CountingPoll counter{0, c.fail_at};
    // The test source fails when read past its bytes, so a read of it would show.
    Result<Components> decoded = decode_libsvm_split(
        testing::watched_stream(c.train, [&] { ++released; }),
        testing::failing_stream(c.test, [&] { ++released; }), c.recipe, counter.poll());
    EXPECT_EQ(failure_of(decoded), c.message);
    EXPECT_EQ(counter.calls, c.polls);
    // Both streams are released even when the decode ended before the test one was read.
    EXPECT_EQ(released, 2);
  }
}

// The same records as a plain file and as written by the gzip and bzip2 tools.
class DecodeLibsvmFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: CTest runs the suite's tests in parallel.
    dir_ = new fs::path(fs::path(VK_TEST_TMPDIR) / ("libsvm-" + testing::process_tag()));
    // A folder left by an earlier process with the same tag is cleared first.
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    // Large enough that the compressed files span several input buffers.
    records_ = new VariedRecords(varied_records(4000, 11));
    // Binary mode keeps LF and CRLF ends as generated. The file stream is a temporary, closed at
    // the end of the statement, so the tools below see the whole file.
    std::ofstream(*dir_ / "data.svm", std::ios::binary) << records_->text;
    // The order counts: the cut file is taken from data.svm.gz, which the first command writes.
    for (const char* command :
         {"gzip -c data.svm > data.svm.gz", "bzip2 -c data.svm > data.svm.bz2",
          "head -c 2000 data.svm.gz > cut.svm.gz"}) {
      const std::string line = "cd '" + dir_->generic_string() + "' && " + command;
      ASSERT_EQ(testing::run_shell(line), 0) << line;
    }
  }

  static void TearDownTestSuite() {
    // Passing an error code keeps a failed removal from throwing out of the tear-down.
    std::error_code ignored;
    fs::remove_all(*dir_, ignored);
    delete dir_;
    delete records_;
  }

  static Result<Components> decode_file(const std::string& name, std::string_view compression) {
    Result<ArtifactStream> stream = open_artifact((*dir_ / name).string(), compression);
    if (!stream.ok()) return std::move(stream).failure();
    return decode_libsvm(std::move(*stream), recipe_of(kWidest), {});
  }

  static fs::path* dir_;
  static VariedRecords* records_;
};

fs::path* DecodeLibsvmFile::dir_ = nullptr;
VariedRecords* DecodeLibsvmFile::records_ = nullptr;

TEST_F(DecodeLibsvmFile, CompressedArtifactsDecodeAsThePlainOne) {
  for (const auto& [name, compression] : std::vector<std::pair<std::string, std::string>>{
           {"data.svm", "none"}, {"data.svm.gz", "gzip"}, {"data.svm.bz2", "bzip2"}}) {
    // Without libbz2 (the mingw-w64 cross build) the bzip2 file is skipped.
    if (!VK_TEST_HAS_BZIP2 && compression == "bzip2") continue;
    SCOPED_TRACE(name);
    Result<Components> decoded = decode_file(name, compression);
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    expect_decoded(*decoded, recipe_of(kWidest), records_->rows, records_->labels);
  }
  // The first 2000 bytes stop before the end of the deflate data, and the failure is reported as
  // one of decoding, not of input.
  Result<Components> cut = decode_file("cut.svm.gz", "gzip");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.failure().message, "incomplete deflate stream");
  EXPECT_EQ(cut.failure().category, FailureCategory::kDecode);
}

}  // namespace
}  // namespace vellumkite
