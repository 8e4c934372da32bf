/*
 * Checks how a record is cut into fields under the quoting rules, by comparing fields or failure
 * messages, and where the bytes of each field live. Fields are views, so the record and the
 * FieldList must both outlive their use.
 */
#include "decode/split_fields.hpp"

#include <gtest/gtest.h>

namespace vellumkite {
namespace {

struct SplitCase {
  std::string record;
  char delimiter;
  std::vector<std::string> fields;  // expected when `failure` is empty
  std::string failure;
};

TEST(SplitFields, FollowsTheQuotingRules) {
  const std::vector<SplitCase> cases = {
      {"", ',', {""}, ""},
      {"a", ',', {"a"}, ""},
      {"a,", ',', {"a", ""}, ""},
      {",", ',', {"", ""}, ""},
      {" a b , c ", ',', {" a b ", " c "}, ""},
      {"\"a,b\",c", ',', {"a,b", "c"}, ""},
      {"\"\"\"\"", ',', {"\""}, ""},
      {"\"\"", ',', {""}, ""},
      {"\"\",", ',', {"", ""}, ""},
      {"\"a\"\"b\",\"c\"", ',', {"a\"b", "c"}, ""},
      {"\"x\"\"\",\"\"\"y\",\"z\"\"\"\"\"", ',', {"x\"", "\"y", "z\"\""}, ""},
      {"\"a;b\";c", ';', {"a;b", "c"}, ""},
      {"a\tb,c", '\t', {"a", "b,c"}, ""},
      {"\"a\",\"\t\"", '\t', {}, "closing quote has a trailing suffix"},
      {"\"abc", ',', {}, "unterminated quoted field"},
      {"\"a\"\"", ',', {}, "unterminated quoted field"},
      {"ok,\"", ',', {}, "unterminated quoted field"},
      {"\"b\"c", ',', {}, "closing quote has a trailing suffix"},
      {"\"a\";b", ',', {}, "closing quote has a trailing suffix"},
      {" \"a\"", ',', {}, "quote inside unquoted field"},
      {"a\"b,c", ',', {}, "quote inside unquoted field"},
      {"a,b\"", ',', {}, "quote inside unquoted field"},
      // The first fault from the left is the one reported.
      {"a\"b,\"c", ',', {}, "quote inside unquoted field"},
  };
  // Reuse also checks that fields of an earlier record, or of a failed split, do not leak into the
  // next result.
  FieldList list;  // reused, as in the decoder
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.record);
    // The 2 is no limit on the number of fields: rows with one and with three fields must split as
    // well.
    Status split = split_fields(c.record, c.delimiter, 2, list);
    if (!c.failure.empty()) {
      ASSERT_FALSE(split.ok());
      EXPECT_EQ(split.failure().message, c.failure);
      EXPECT_EQ(split.failure().category, FailureCategory::kDecode);
      // After a failure the list is not looked at, so its contents are left unspecified here.
      continue;
    }
    ASSERT_TRUE(split.ok()) << split.failure().message;
    EXPECT_EQ(std::vector<std::string>(list.fields.begin(), list.fields.end()), c.fields);
  }
}

TEST(SplitFields, BorrowsTheRecordUnlessQuotesWereDoubled) {
  const std::string record = "plain,\"quoted\",\"dou\"\"bled\"";
  FieldList list;
  ASSERT_TRUE(split_fields(record, ',', 3, list).ok());
  ASSERT_EQ(list.fields.size(), 3u);
  // The end address counts as inside, since an empty field at the end of a record may point there.
  const auto inside_record = [&](std::string_view field) {
    return field.data() >= record.data() && field.data() <= record.data() + record.size();
  };
  EXPECT_TRUE(inside_record(list.fields[0]));
  EXPECT_TRUE(inside_record(list.fields[1]));
  // Dropping one of the two quotes in dou""bled leaves bytes that are not contiguous in the
  // record, so this field needs storage of its own.
  EXPECT_FALSE(inside_record(list.fields[2]));
  EXPECT_EQ(list.fields[2], "dou\"bled");
}

}  // namespace
}  // namespace vellumkite
