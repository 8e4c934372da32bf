/*
 * Pins down what the two delimited-text decoders return for given bytes: typed columns with
 * validity flags, or one exact failure message. Most tests are tables of input and expected
 * message, run through failure_of, where an empty message stands for success. The messages fix the
 * order of the checks as well as their wording, so moving a check in the decoder can break a case
 * whose input has two faults. Several tests repeat the same text over differently shaped streams,
 * since the outcome must not depend on how the bytes arrive.
 */
#include "vellumkite/delimited_text_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "test_support.hpp"

namespace vellumkite {
namespace {

using testing::stream_of;
using testing::stream_shapes;
using testing::strings_of;
using testing::values_of;

using Components = std::vector<LogicalComponent>;

// With the default empty missing_values no cell counts as missing, so an empty cell is typed like
// any other: fine for a string, a failure for an int64.
DelimitedTextRecipe recipe_of(std::vector<ColumnDeclaration> columns, char delimiter = ',',
                              std::vector<std::string> missing_values = {}) {
  return DelimitedTextRecipe{std::move(columns), delimiter, std::move(missing_values)};
}

// The recipe most tests share. Column x can fail to parse and column y takes any valid text, so a
// test can place a bad cell in x and use y for quoting and encoding faults.
const DelimitedTextRecipe kXY =
    recipe_of({{"x", LogicalType::kInt64}, {"y", LogicalType::kString}});

// The message of the decode's failure, or "" on success.
std::string failure_of(const Result<Components>& decoded) {
  return decoded.ok() ? "" : decoded.failure().message;
}

Result<Components> decode_v1(std::string bytes, const DelimitedTextRecipe& recipe = kXY,
                             const InterruptPoll& interrupt_poll = {}) {
  return decode_delimited_text(stream_of(std::move(bytes)), recipe, interrupt_poll);
}

TEST(DecodeDelimitedText, TypesEveryColumnWithQuotingAndLineEnds) {
  const DelimitedTextRecipe recipe = recipe_of({{"id", LogicalType::kInt64},
                                                {"score", LogicalType::kFloat64},
                                                {"label", LogicalType::kString},
                                                {"ok", LogicalType::kBool}});
  // The input mixes \r\n and \n and leaves the last record without a line end. It also quotes
  // numbers and a bool, which must be typed as if they were bare, and holds the largest int64 and
  // the smallest positive double.
  Result<Components> decoded = decode_v1(
      "id,score,\"label\",ok\r\n"
      "9223372036854775807,-0,\"a,b\",true\n"
      "\"-3\",\"1.5e-3\",\"say \"\"hi\"\"\",\"false\"\r\n"
      "4294967296,4.9e-324,caf\xC3\xA9,true\n"
      "0,1e-400,,false",
      recipe);
  ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
  const Components& columns = *decoded;
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[0].name, "id");
  EXPECT_EQ(columns[3].logical_type(), LogicalType::kBool);
  EXPECT_EQ(values_of<Int64Values>(columns[0]),
            (Int64Values{9223372036854775807LL, -3, 4294967296LL, 0}));
  const auto& scores = values_of<Float64Values>(columns[1]);
  ASSERT_EQ(scores.size(), 4u);
  // Negative zero compares equal to zero, so only signbit shows that the sign of "-0" was kept. In
  // the last row 1e-400 lies below the smallest double and must become plain zero instead of a
  // failure.
  EXPECT_TRUE(scores[0] == 0.0 && std::signbit(scores[0]));
  EXPECT_EQ(scores[1], 1.5e-3);
  EXPECT_EQ(scores[2], 4.9e-324);
  EXPECT_TRUE(scores[3] == 0.0 && !std::signbit(scores[3]));
  EXPECT_EQ(strings_of(columns[2]),
            (std::vector<std::string>{"a,b", "say \"hi\"", "caf\xC3\xA9", ""}));
  EXPECT_EQ(values_of<BoolValues>(columns[3]), (BoolValues{1, 0, 1, 0}));
  for (const LogicalComponent& column : columns) {
    EXPECT_EQ(column.kind, ComponentKind::kVector);
    // The recipe names no missing values, so even the empty label in the last row is a valid value
    // and its flag is 1.
    EXPECT_EQ(column.valid, ValidityFlags(4, 1));
  }
}

// Records straddling refills take another road through the reader; the
// result must not depend on where the buffer boundaries fall.
TEST(DecodeDelimitedText, ResultDoesNotDependOnBufferBoundaries) {
  std::string text = "x,y\n";
  for (int row = 0; row < 300; ++row) {
    // The numbers start at -100000 and turn positive at row 13 (13 * 7919 - 100000 = 2947), so
    // both signs and several lengths occur.
    text += std::to_string(row * 7919 - 100000) + ",";
    // The cell kind repeats every 4 rows and the line end every 3, so 12 rows in a row cover each
    // kind with each line end. The euro sign takes three bytes, which a buffer boundary can split,
    // and the run of z after it varies from 0 to 12 to shift the later records.
    switch (row % 4) {
      case 0: text += "plain text"; break;
      case 1: text += "\"quoted, with \"\"doubled\"\" quotes\""; break;
      case 2: text += "\xE2\x82\xAC" + std::string(row % 13, 'z'); break;
      case 3: text += ""; break;
    }
    text += row % 3 == 0 ? "\r\n" : "\n";
  }
  // The empty cells of every fourth row count as missing here, so the comparison of valid below
  // covers flags of both values.
  const DelimitedTextRecipe recipe = recipe_of(kXY.columns, ',', {""});
  Result<Components> reference = decode_v1(text, recipe);
  ASSERT_TRUE(reference.ok()) << reference.failure().message;
  ASSERT_EQ(value_count(reference->at(0).values), 300u);
  for (testing::StreamShape shape : stream_shapes()) {
    SCOPED_TRACE(::testing::Message() << "chunk " << shape.chunk << " buffer " << shape.buffer);
    Result<Components> decoded = decode_delimited_text(stream_of(text, shape), recipe, {});
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(decoded->at(i).values, reference->at(i).values);
      EXPECT_EQ(decoded->at(i).valid, reference->at(i).valid);
    }
    // Failures found late in a straddling record still name the right place.
    EXPECT_EQ(failure_of(decode_delimited_text(stream_of(text + "7,\"open\n", shape), recipe, {})),
              "unterminated quoted field");
    // Records count the header and rows do not: after 300 data rows the added line is record 302
    // but row 301, as the next check shows.
    EXPECT_EQ(failure_of(decode_delimited_text(stream_of(text + "1,a\rb\n", shape), recipe, {})),
              "bare carriage return at record 302");
    EXPECT_EQ(failure_of(decode_delimited_text(stream_of(text + "1.5,a\n", shape), recipe, {})),
              "invalid int64 value '1.5' at row 301, column 'x'");
  }
}

TEST(DecodeDelimitedText, ReportsRecordQuotingCountAndCellFailures) {
  // Record numbers include the header, so the third data line is record 4, while row numbers start
  // at the first data line. A carriage return as the very last byte is still bare. A byte-order
  // mark past the start of the input is plain cell content and spoils the number. A space before a
  // quote makes the field unquoted, so the quote is an error. In "bad,a,b" the field count is
  // reported and not the bad cell, because a record's fields are counted before its cells are
  // typed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x,y\n1,a\n2,b\r\n3,c\r", "bare carriage return at record 4"},
      {"x,y\n1,\xC3(\n", "invalid UTF-8 at record 2"},
      {"x,y\n\xEF\xBB\xBF"
       "1,a\n",
       "invalid int64 value '\xEF\xBB\xBF"
       "1' at row 1, column 'x'"},
      {"x,y\n1,\"a\n\"\n", "unterminated quoted field"},
      {"x,y\n1,\"a\"b\n", "closing quote has a trailing suffix"},
      {"x,y\n1, \"a\"\n", "quote inside unquoted field"},
      {"x,y\n1\n", "data record has the wrong number of fields"},
      {"x,y\n1,a,\n", "data record has the wrong number of fields"},
      {"x,y\n\n", "data record has the wrong number of fields"},
      {"x,y\nbad,a,b\n", "data record has the wrong number of fields"},
      {"x,y\nbad,\"a\",b\n", "data record has the wrong number of fields"},
      // Quoting is checked before the field count, and the first bad cell wins.
      {"x,y\n1,\"a,b,c\n", "unterminated quoted field"},
      {"x,y\n1,a\n2,b\nx,c\n", "invalid int64 value 'x' at row 3, column 'x'"},
      {"x,y\n,\"\"\n", "invalid int64 value '' at row 1, column 'x'"},
      {"x,y\nNA,a\n", "invalid int64 value 'NA' at row 1, column 'x'"},
      // Quoted content is one whole token, delimiters and all.
      {"x,y\n\"1,5\",a\n", "invalid int64 value '1,5' at row 1, column 'x'"},
      {"x,y\n\"12\"\"\",a\n", "invalid int64 value '12\"' at row 1, column 'x'"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes);
    Result<Components> decoded = decode_v1(bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().message, message);
    EXPECT_EQ(decoded.failure().category, FailureCategory::kDecode);
  }
}

// Records are typed many at a time, column by column; whatever column a bad
// cell stands in, the failure named is the first in record order.
TEST(DecodeDelimitedText, NamesTheFirstFailureInRecordOrder) {
  const DelimitedTextRecipe recipe = recipe_of(
      {{"a", LogicalType::kInt64}, {"b", LogicalType::kFloat64}, {"c", LogicalType::kBool}}, ',',
      {"NA"});
  // In the first case, typing column a to its end before looking at b would meet 'y' in row 3
  // first, yet 'x' in row 2 must be named. The third and fourth cases set a bad cell against a
  // record that is too short: whichever comes first in the text wins. In the last case the NA
  // cells of row 1 are skipped, and the failure shows the quoted cell with its doubled quote
  // reduced to one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b,c\n1,2,true\n3,x,false\ny,4,true\n", "invalid float64 value 'x' at row 2, column 'b'"},
      {"a,b,c\n1,2,true\n3,4,no\n5,z,true\n", "invalid bool value 'no' at row 2, column 'c'"},
      {"a,b,c\n1,2,true\n3,x,false\n4,5\n", "invalid float64 value 'x' at row 2, column 'b'"},
      {"a,b,c\n1,2,true\n3,4\n5,x,true\n", "data record has the wrong number of fields"},
      {"a,b,c\nNA,\"2\",NA\n\"3\"\"\",4,false\n", "invalid int64 value '3\"' at row 2, column 'a'"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes);
    for (testing::StreamShape shape : stream_shapes()) {
      EXPECT_EQ(failure_of(decode_delimited_text(stream_of(bytes, shape), recipe, {})), message);
    }
  }
  Result<Components> decoded =
      decode_delimited_text(stream_of("a,b,c\nNA,\"2.5\",NA\n7,NA,\"true\"\n"), recipe, {});
  ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
  EXPECT_EQ(decoded->at(0).valid, (ValidityFlags{0, 1}));
  EXPECT_EQ(decoded->at(1).valid, (ValidityFlags{1, 0}));
  EXPECT_EQ(decoded->at(2).valid, (ValidityFlags{0, 1}));
  // The missing cell still takes a slot, filled with 0.0, so values and flags keep the same length
  // and only the flag tells it from a real zero.
  EXPECT_EQ(std::get<Float64Values>(decoded->at(1).values), (Float64Values{2.5, 0.0}));
}

// The artifact's size only sizes the columns: a size far short of the
// bytes, far past them, or none gives the same columns.
TEST(DecodeDelimitedText, ArtifactSizeOnlySizesTheColumns) {
  // A source whose size_hint is whatever the test says, with no tie to the bytes that read hands
  // out.
  class SizedSource final : public ByteSource {
   public:
    SizedSource(std::string bytes, std::optional<std::uint64_t> size)
        : bytes_(std::move(bytes)), size_(size) {}
    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
      // Once position_ reaches the end, n is 0 and stays 0, however often read is called.
      const std::size_t n = std::min(capacity, bytes_.size() - position_);
      std::memcpy(out, bytes_.data() + position_, n);
      position_ += n;
      return n;
    }
    std::optional<std::uint64_t> size_hint() const override { return size_; }

   private:
    std::string bytes_;
    std::size_t position_ = 0;
    std::optional<std::uint64_t> size_;
  };
  std::string text = "x,y\n";
  for (int row = 0; row < 5000; ++row) {
    // A cell is exactly "NA" only when the row divides by both 7 and 5, as rows 0 and 35 do. Row 5
    // gives "wwwwwNA", which merely ends in the missing value and must stay valid.
    text +=
        std::to_string(row) + "," + std::string(row % 7, 'w') + (row % 5 == 0 ? "NA" : "") + "\n";
  }
  const DelimitedTextRecipe recipe = recipe_of(kXY.columns, ',', {"NA"});
  Result<Components> reference = decode_delimited_text(stream_of(text), recipe, {});
  ASSERT_TRUE(reference.ok()) << reference.failure().message;
  // The last two sizes, 2^40 and 2^64 - 1, are far beyond the real text. Reserving room for them
  // as stated, or overflowing while scaling them, would fail the decode.
  for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{text.size()},
                             std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    SCOPED_TRACE(size);
    Result<Components> decoded = decode_delimited_text(
        ArtifactStream(std::make_unique<SizedSource>(text, size)), recipe, {});
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(decoded->at(i).values, reference->at(i).values);
      EXPECT_EQ(decoded->at(i).valid, reference->at(i).valid);
    }
  }
}

// A blank line is not skipped. It is a record with one empty field, which fits a recipe of one
// column and has too few fields for two.
TEST(DecodeDelimitedText, EmptyRecordIsOneEmptyField) {
  const std::vector<std::tuple<std::vector<ColumnDeclaration>, std::vector<std::string>,
                               std::string, std::string>>
      cases = {
          {{{"c", LogicalType::kString}}, {}, "c\nv\n\n", ""},
          {{{"c", LogicalType::kFloat64}},
           {},
           "c\n1\n\n",
           "invalid float64 value '' at row 2, column 'c'"},
          {{{"c", LogicalType::kFloat64}}, {""}, "c\n1\n\n", ""},
          {{{"c", LogicalType::kBool}, {"d", LogicalType::kBool}},
           {},
           "c,d\ntrue,false\n\n",
           "data record has the wrong number of fields"},
      };
  for (const auto& [columns, missing_values, bytes, message] : cases) {
    SCOPED_TRACE(bytes);
    Result<Components> decoded = decode_v1(bytes, recipe_of(columns, ',', missing_values));
    EXPECT_EQ(failure_of(decoded), message);
    if (decoded.ok()) {
      // Two values, not three: the final line end closes the blank record and does not open
      // another.
      EXPECT_EQ(value_count(decoded->at(0).values), 2u);
      // Of the cases that succeed, the string column has no missing values, so its empty cell is
      // valid, while the float64 column lists "" and gets a flag of 0.
      EXPECT_EQ(decoded->at(0).valid.back(), missing_values.empty() ? 1 : 0);
    }
  }
}

TEST(DecodeDelimitedText, MissingValuesGivePlaceholdersAndFalseFlags) {
  const DelimitedTextRecipe recipe =
      recipe_of({{"n", LogicalType::kInt64}, {"s", LogicalType::kString}}, ';', {"NA", ""});
  // Missing values are compared with the content after unquoting, so "NA" in quotes and an empty
  // pair of quotes are missing too. The match is exact: 'na', ' NA' and 'N/A' stay as strings,
  // with case and leading space kept.
  Result<Components> decoded =
      decode_v1("n;s\n1;NA\nNA;\"NA\"\n3;\n;\"\"\n5;na\n6; NA\n7;N/A\n", recipe);
  ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
  EXPECT_EQ(values_of<Int64Values>(decoded->at(0)), (Int64Values{1, 0, 3, 0, 5, 6, 7}));
  EXPECT_EQ(decoded->at(0).valid, (ValidityFlags{1, 0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(strings_of(decoded->at(1)),
            (std::vector<std::string>{"", "", "", "", "na", " NA", "N/A"}));
  EXPECT_EQ(decoded->at(1).valid, (ValidityFlags{0, 0, 0, 0, 1, 1, 1}));
}

TEST(DecodeDelimitedText, ChecksTheHeaderAfterItsRecordAndQuotingChecks) {
  // A header alone, even without a line end, is a complete artifact with no rows. Empty input has
  // its own message, but a lone line end is a header with one empty name, hence a mismatch. The
  // unterminated quote and the bare carriage return are reported ahead of any comparison of names.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x,y\n", ""},
      {"\"x\",\"y\"\n", ""},
      {"x,y", ""},
      {"", "delimited artifact is empty"},
      {"X,y\n", "artifact header does not match declared columns"},
      {"x,y,z\n", "artifact header does not match declared columns"},
      {"x\n", "artifact header does not match declared columns"},
      {"x;y\n", "artifact header does not match declared columns"},
      {"x ,y\n", "artifact header does not match declared columns"},
      {"\n", "artifact header does not match declared columns"},
      {"x,\"y\n", "unterminated quoted field"},
      {"x,\"y\"\r", "bare carriage return at record 1"},
      {"\xEF\xBB\xBFx,y\n", "artifact has a UTF-8 byte-order mark"},
      {"x,\xFF\n", "invalid UTF-8 at record 1"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes);
    Result<Components> decoded = decode_v1(bytes);
    EXPECT_EQ(failure_of(decoded), message);
    if (decoded.ok()) {
      ASSERT_EQ(decoded->size(), 2u);
      // With no rows the columns are still there, each holding no values and no flags.
      EXPECT_EQ(value_count(decoded->at(1).values), 0u);
      EXPECT_TRUE(decoded->at(1).valid.empty());
    }
  }
  // Names may hold the delimiter and quotes when the header quotes them.
  const DelimitedTextRecipe odd =
      recipe_of({{"a,b", LogicalType::kString}, {"say \"x\"", LogicalType::kString}});
  EXPECT_EQ(failure_of(decode_v1("\"a,b\",\"say \"\"x\"\"\"\nu,v\n", odd)), "");
}

TEST(DecodeDelimitedText, RejectsBadRecipesBeforeReading) {
  // One fault per recipe: two delimiters that are not accepted, no columns, an empty column name,
  // a repeated name and a repeated missing value.
  const std::vector<DelimitedTextRecipe> recipes = {
      recipe_of(kXY.columns, '|'),
      recipe_of(kXY.columns, '\0'),
      recipe_of({}),
      recipe_of({{"", LogicalType::kInt64}}),
      recipe_of({{"a", LogicalType::kInt64}, {"a", LogicalType::kString}}),
      recipe_of(kXY.columns, ',', {"NA", "NA"}),
  };
  for (const DelimitedTextRecipe& recipe : recipes) {
    // A stream that fails on its first read shows that nothing was read.
    for (bool version_3 : {false, true}) {
      Result<Components> decoded =
          version_3 ? decode_delimited_text_v3(testing::failing_stream(""), recipe, 0, true)
                    : decode_delimited_text(testing::failing_stream(""), recipe, {});
      ASSERT_FALSE(decoded.ok());
      // Had the stream been read, the message would be the stream's own "truncated input", as in
      // the next test.
      EXPECT_EQ(decoded.failure().message, "invalid delimited-text recipe");
      EXPECT_EQ(decoded.failure().category, FailureCategory::kUnsupportedDecoder);
    }
  }
  // The accepted delimiters, along with an empty missing value, which is allowed as long as it is
  // not repeated.
  for (char delimiter : {'\t', ',', ';'}) {
    EXPECT_TRUE(check_delimited_recipe(recipe_of(kXY.columns, delimiter, {"", "NA"})).ok());
  }
}

TEST(DecodeDelimitedText, PassesStreamFailuresThroughUnchanged) {
  // The stream fails once before the header and once after a whole record. The first must not pass
  // for an empty artifact, nor the second for a finished one.
  for (const std::string& bytes : {std::string(), std::string("x,y\n1,a\n")}) {
    Result<Components> decoded = decode_delimited_text(testing::failing_stream(bytes), kXY, {});
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().message, "truncated input");
    EXPECT_EQ(decoded.failure().category, FailureCategory::kIo);
  }
}

TEST(DecodeDelimitedText, ReleasesTheStreamOnEveryOutcome) {
  const InterruptPoll interrupted = [] { return Status(Failure::interrupted()); };
  const std::vector<std::tuple<std::string, DelimitedTextRecipe, bool>> cases = {
      {"x,y\n1,a\n", kXY, false},            // success
      {"x,y\n1,a\n", recipe_of({}), false},  // bad recipe
      {"x,y\nbad,a\n", kXY, false},          // bad cell
      {"x,y\n1,a\n", kXY, true},             // interrupted
  };
  for (const auto& [bytes, recipe, interrupt] : cases) {
    SCOPED_TRACE(bytes);
    int released = 0;
    (void)decode_delimited_text(testing::watched_stream(bytes, [&] { ++released; }), recipe,
                                interrupt ? interrupted : InterruptPoll());
    // Exactly one release per call: a count of 0 would mean the stream outlived the decode, and 2
    // that it was let go twice.
    EXPECT_EQ(released, 1);
    (void)decode_delimited_text_v3(testing::watched_stream(bytes, [&] { ++released; }), recipe, 1,
                                   true);
    // Skipping one line drops "x,y" and puts the data record in the header's place, so with a good
    // recipe these calls end in a header mismatch and still release the stream.
    EXPECT_EQ(released, 2);
  }
}

// Rows 1..n of one int64 column, with `bad` at row `bad_row` (0 for none).
std::string numbered_rows(int n, int bad_row = 0) {
  std::string text = "x,y\n";
  for (int row = 1; row <= n; ++row) {
    text += (row == bad_row ? std::string("bad") : std::to_string(row)) + ",r\n";
  }
  return text;
}

TEST(DecodeDelimitedText, PollsAtEntryEvery1024RowsAndAtTheEnd) {
  int calls = 0;
  int fail_at = 0;
  // Calls are counted from 1, so a fail_at of 0 lets every poll pass.
  const InterruptPoll interrupt_poll = [&]() -> Status {
    ++calls;
    return calls == fail_at ? Status(Failure::interrupted()) : Status();
  };
  const auto run = [&](const std::string& text, int fail_on_call,
                       const DelimitedTextRecipe& recipe = kXY) {
    // The counter restarts with each run, so the checks of calls below speak of the latest run
    // alone.
    calls = 0;
    fail_at = fail_on_call;
    return failure_of(decode_v1(text, recipe, interrupt_poll));
  };
  EXPECT_EQ(run(numbered_rows(3000), 0), "");
  EXPECT_EQ(calls, 4);  // entry, rows 1024 and 2048, end
  // 2048 rows also give 4 polls: the one due after row 2048 and the final one both happen, though
  // no row lies between them.
  EXPECT_EQ(run(numbered_rows(2048), 0), "");
  EXPECT_EQ(calls, 4);
  // The entry poll comes before the recipe check.
  EXPECT_EQ(run(numbered_rows(10), 1, recipe_of({})), "interrupted");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(run(numbered_rows(10), 2), "interrupted");  // the final poll discards the result
  // The poll after row 1024 fires before row 1025 is typed, not before 1024.
  EXPECT_EQ(run(numbered_rows(3000, 1025), 2), "interrupted");
  // The second poll would fail here, but row 1024 is typed before it, so the bad cell is reported
  // first.
  EXPECT_EQ(run(numbered_rows(3000, 1024), 2), "invalid int64 value 'bad' at row 1024, column 'x'");
  EXPECT_EQ(run(numbered_rows(3000, 2049), 3), "interrupted");
  // The third poll, after row 2048, ends the decode, and no final poll follows the failure.
  EXPECT_EQ(calls, 3);
}

// One input with its preamble settings and its outcome. An empty failure means success, and only
// then is xs compared.
struct PreambleCase {
  std::string bytes;
  std::uint32_t skip_lines;
  bool header;
  std::string failure;
  Int64Values xs;  // when it succeeds
};

TEST(DecodeDelimitedTextV3, ReadsPreambleAndOptionalHeader) {
  // Preamble lines are not split into fields, so stray quotes and delimiters in them do no harm,
  // but they are still checked for bare carriage returns, UTF-8 and a leading byte-order mark.
  // They count as records and not as rows: after two of them and a header, the first data line is
  // record 4 and row 1. Running out of lines while skipping is a failure, whereas ending right
  // after the last skipped line fails only if a header is due.
  const std::vector<PreambleCase> cases = {
      {"", 0, false, "", {}},
      {"", 0, true, "delimited artifact is empty", {}},
      {"", 1, false, "delimited artifact ended in the preamble", {}},
      {"a\nb\n", 3, true, "delimited artifact ended in the preamble", {}},
      {"a\nb\n", 2, true, "delimited artifact is empty", {}},
      {"a\nb\n", 2, false, "", {}},
      {"1,a\n2,b\n", 0, false, "", {1, 2}},
      {"x,y\n1,a\n", 0, true, "", {1}},
      {"# \"unmatched\n#;;,,\"x\"y\nx,y\n1,a\n", 2, true, "", {1}},
      {"note\n5,z\n", 1, false, "", {5}},
      {"\xEF\xBB\xBF"
       "1,a\n",
       0,
       false,
       "artifact has a UTF-8 byte-order mark",
       {}},
      {"x,y\n", 0, false, "invalid int64 value 'x' at row 1, column 'x'", {}},
      {"\xEF\xBB\xBF"
       "note\n1,a\n",
       1,
       false,
       "artifact has a UTF-8 byte-order mark",
       {}},
      {"one\nt\rwo\nx,y\n", 2, true, "bare carriage return at record 2", {}},
      {"one\n\xC3\n", 2, true, "invalid UTF-8 at record 2", {}},
      {"p1\np2\nx,y\nbad,a\n", 2, true, "invalid int64 value 'bad' at row 1, column 'x'", {}},
      {"p1\np2\nx,y\n1,\xFF\n", 2, true, "invalid UTF-8 at record 4", {}},
      {"p1\np2\nX,y\n1,a\n", 2, true, "artifact header does not match declared columns", {}},
  };
  for (const PreambleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " skip " << c.skip_lines);
    Result<Components> decoded =
        decode_delimited_text_v3(stream_of(c.bytes), kXY, c.skip_lines, c.header);
    EXPECT_EQ(failure_of(decoded), c.failure);
    if (!decoded.ok()) continue;
    EXPECT_EQ(values_of<Int64Values>(decoded->at(0)), c.xs);
    // Column y has no expected values of its own, so its flag count is what shows that both
    // columns have the same number of rows.
    EXPECT_EQ(decoded->at(1).valid.size(), c.xs.size());
  }
}

TEST(DecodeDelimitedTextV3, SkipsAsManyLinesAsAsked) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "preamble line " + std::to_string(i) + "\n";
  text += "7,a\n";
  Result<Components> decoded =
      decode_delimited_text_v3(stream_of(text, {SIZE_MAX, 64}), kXY, 5000, false);
  ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
  EXPECT_EQ(values_of<Int64Values>(decoded->at(0)), Int64Values{7});
}

}  // namespace
}  // namespace vellumkite
