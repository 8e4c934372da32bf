#include "decode/record_typer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vellumkite/scalar_token.hpp"

namespace vellumkite {
namespace {

struct Typed {
  std::vector<LogicalComponent> columns;
  std::string failure;
};

// Types `record` into fresh int64, string and float64 columns a, b, c.
Typed type_one(std::string_view record, bool as_quoted, const MissingValueSet& missing) {
  Typed typed;
  typed.columns = {LogicalComponent::vector("a", LogicalType::kInt64),
                   LogicalComponent::vector("b", LogicalType::kString),
                   LogicalComponent::vector("c", LogicalType::kFloat64)};
  RecordTyper typer(typed.columns, ',', missing, nullptr);
  Status status = typer.type_record(Record{record, as_quoted});
  if (!status.ok()) typed.failure = status.failure().message;
  return typed;
}

// One record typed with every field missing: placeholders and false flags.
void expect_missing_row(const Typed& typed) {
  ASSERT_EQ(typed.failure, "");
  EXPECT_EQ(std::get<Int64Values>(typed.columns[0].values), Int64Values{0});
  EXPECT_EQ(std::get<StringValues>(typed.columns[1].values)[0], "");
  EXPECT_EQ(std::get<Float64Values>(typed.columns[2].values), Float64Values{0.0});
  for (const LogicalComponent& column : typed.columns) {
    EXPECT_EQ(column.valid, ValidityFlags{0});
  }
}

// Cutting at delimiters is a shortcut for records without quotes: it must
// give the fields, values and messages that full splitting gives.
TEST(RecordTyper, DirectCuttingAgreesWithSplitting) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1,x,2.5", ""},
      {"-7,,0", ""},
      {"1,x y ,1e-400", ""},
      {"", "data record has the wrong number of fields"},
      {"1,x", "data record has the wrong number of fields"},
      {"1,x,2,", "data record has the wrong number of fields"},
      {",,", "invalid int64 value '' at row 1, column 'a'"},
      {"1,,", "invalid float64 value '' at row 1, column 'c'"},
      {"1,x,1e999", "non-finite float64 value '1e999' at row 1, column 'c'"},
      {"01,x,y", "invalid int64 value '01' at row 1, column 'a'"},
      // The field count outranks any bad cell, wherever it stands.
      {"bad,x", "data record has the wrong number of fields"},
      {"bad,x,1,2", "data record has the wrong number of fields"},
      {"1,x,bad,2", "data record has the wrong number of fields"},
  };
  for (const MissingValueSet& missing : {MissingValueSet(), MissingValueSet({"NA", "unused"})}) {
    for (const auto& [record, failure] : cases) {
      SCOPED_TRACE(record);
      Typed direct = type_one(record, false, missing);
      Typed split = type_one(record, true, missing);
      EXPECT_EQ(direct.failure, failure);
      EXPECT_EQ(split.failure, failure);
      if (!failure.empty()) continue;
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(direct.columns[i].values, split.columns[i].values);
        EXPECT_EQ(direct.columns[i].valid, split.columns[i].valid);
        EXPECT_EQ(direct.columns[i].valid.size(), missing.empty() ? 0u : 1u);
      }
    }
  }
}

// Numbers typed in place are scanned as a prefix of the rest of the record,
// eight bytes a step: whether a field ends at a delimiter or at the
// record's end, and wherever that falls against the steps (digit runs of
// up to 33, a decimal point just before, on or after a step), the value
// and any message are those of the whole-token parsers.
TEST(RecordTyper, NumbersInPlaceAgreeWithTheTokenParsers) {
  std::vector<std::string> floats;
  for (int count : {1, 7, 8, 9, 15, 16, 17, 19, 20, 31, 32, 33}) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('1' + (i * 7) % 9);
    for (int dot : {0, 1, 7, 8, 9, 16}) {
      if (dot >= count) continue;
      std::string number = digits;
      if (dot != 0) number.insert(static_cast<std::size_t>(dot), ".");
      for (const char* exponent : {"", "e5", "E-17", "e+300", "e"}) {
        floats.push_back(number + exponent);
        floats.push_back("-" + number + exponent);
      }
      floats.push_back("0" + number);
      floats.push_back("0." + number);
      floats.push_back("-0." + std::string(static_cast<std::size_t>(dot), '0') + number);
      floats.push_back("+" + number);
    }
  }
  std::vector<std::string> integers = {"0",
                                       "-0",
                                       "00",
                                       "-01",
                                       "+5",
                                       "-",
                                       "",
                                       "9223372036854775807",
                                       "-9223372036854775808",
                                       "9223372036854775808",
                                       "-9223372036854775809"};
  for (int count : {7, 8, 9, 15, 16, 17, 19, 20, 31, 32, 33}) {
    integers.push_back(std::string(static_cast<std::size_t>(count), '9'));
    integers.push_back("-1" + std::string(static_cast<std::size_t>(count - 1), '0'));
  }
  const auto expect_typed = [](const std::string& record, const std::string& f,
                               const std::string& i) {
    SCOPED_TRACE(record);
    std::vector<LogicalComponent> columns = {LogicalComponent::vector("f", LogicalType::kFloat64),
                                             LogicalComponent::vector("i", LogicalType::kInt64),
                                             LogicalComponent::vector("g", LogicalType::kFloat64)};
    const MissingValueSet missing;
    RecordTyper typer(columns, ',', missing, nullptr);
    Status status = typer.type_record(Record{record, false});
    // The first refused cell names itself, as the parsers name it.
    Result<double> first = parse_float64(f, LeadingPlus::kRejected);
    Result<std::int64_t> second = parse_int64(i, LeadingPlus::kRejected);
    std::string failure;
    if (!first.ok()) {
      failure = first.failure().message + " at row 1, column 'f'";
    } else if (!second.ok()) {
      failure = second.failure().message + " at row 1, column 'i'";
    }
    ASSERT_EQ(status.ok() ? "" : status.failure().message, failure);
    if (!failure.empty()) return;
    const double value = *first;
    for (std::size_t column : {0u, 2u}) {
      const Float64Values& typed = std::get<Float64Values>(columns[column].values);
      ASSERT_EQ(typed.size(), 1u);
      EXPECT_EQ(std::memcmp(&typed[0], &value, sizeof value), 0) << typed[0] << " vs " << value;
    }
    EXPECT_EQ(std::get<Int64Values>(columns[1].values), Int64Values{*second});
  };
  for (const std::string& f : floats) expect_typed(f + ",7," + f, f, "7");
  for (const std::string& i : integers) expect_typed("2.5," + i + ",2.5", "2.5", i);
}

TEST(RecordTyper, MissingFieldsGetPlaceholdersAndFalseFlags) {
  MissingValueSet missing({"NA", ""});
  expect_missing_row(type_one("NA,\"NA\",", true, missing));
  // Matching is exact: these are values, and so not numbers.
  for (std::string record : {"na,x,1", " NA,x,1", "N/A,x,1"}) {
    EXPECT_NE(type_one(record, false, missing).failure, "") << record;
  }
}

// A missing value may be a well-formed token of the column's type: it is
// missing all the same, cut directly or split, and a field that only starts
// or ends like one is a value.
TEST(RecordTyper, MissingValuesOutrankWellFormedTokens) {
  MissingValueSet missing({"-1", "x y", "2.5"});
  for (bool as_quoted : {false, true}) {
    SCOPED_TRACE(as_quoted);
    expect_missing_row(type_one("-1,x y,2.5", as_quoted, missing));
    Typed values = type_one("-10,x y z,2.50", as_quoted, missing);
    ASSERT_EQ(values.failure, "");
    EXPECT_EQ(std::get<Int64Values>(values.columns[0].values), Int64Values{-10});
    EXPECT_EQ(std::get<StringValues>(values.columns[1].values)[0], "x y z");
    EXPECT_EQ(std::get<Float64Values>(values.columns[2].values), Float64Values{2.5});
    for (const LogicalComponent& column : values.columns) {
      EXPECT_EQ(column.valid, ValidityFlags{1});
    }
  }
}

// Validity is one flag per row either way: appended per field when missing
// values are declared, filled by finish() when none are.
TEST(RecordTyper, FinishLeavesOneFlagPerRow) {
  struct Case {
    std::vector<std::string> declared;
    ValidityFlags a, b;
  };
  const std::vector<Case> cases = {
      {{}, {1, 1, 1}, {1, 1, 1}},
      {{"NA"}, {1, 1, 1}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<LogicalComponent> columns = {LogicalComponent::vector("a", LogicalType::kInt64),
                                             LogicalComponent::vector("b", LogicalType::kString)};
    const MissingValueSet missing(c.declared);
    RecordTyper typer(columns, ',', missing, nullptr);
    for (std::string_view record : {"1,x", "2,NA", "3,z"}) {
      ASSERT_TRUE(typer.type_record(Record{record, false}).ok()) << record;
    }
    typer.finish();
    EXPECT_EQ(columns[0].valid, c.a);
    EXPECT_EQ(columns[1].valid, c.b);
  }
}

TEST(RecordTyper, PollsEvery1024RowsOnlyWhenAsked) {
  std::vector<LogicalComponent> columns = {LogicalComponent::vector("a", LogicalType::kInt64)};
  MissingValueSet missing;
  std::vector<std::uint64_t> polled_at;
  RecordTyper* current = nullptr;
  InterruptPoll interrupt_poll = [&]() -> Status {
    polled_at.push_back(current->row_count());
    return polled_at.size() == 2 ? Status(Failure::interrupted()) : Status();
  };
  RecordTyper typer(columns, ',', missing, &interrupt_poll);
  current = &typer;
  std::uint64_t typed_rows = 0;
  for (; typed_rows < 3000; ++typed_rows) {
    Status status = typer.type_record(Record{"1", false});
    if (!status.ok()) {
      EXPECT_EQ(status.failure().category, FailureCategory::kInterrupted);
      break;
    }
  }
  EXPECT_EQ(polled_at, (std::vector<std::uint64_t>{1024, 2048}));
  EXPECT_EQ(typed_rows, 2047u);

  RecordTyper silent(columns, ',', missing, nullptr);
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(silent.type_record(Record{"1", false}).ok());
  EXPECT_EQ(silent.row_count(), 3000u);
}

}  // namespace
}  // namespace vellumkite
