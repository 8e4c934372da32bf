/*
 * Pins down the placeholder value appended to a column of each logical type, the storage of
 * strings with empty or NUL-holding contents, and how an OS error number becomes the kind and
 * message of a failure.
 */
#include "vellumkite/component.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "vellumkite/failure.hpp"

namespace vellumkite {
namespace {

TEST(Component, PlaceholdersAreTheZeroOfEachType) {
  for (LogicalType type :
       {LogicalType::kFloat64, LogicalType::kInt64, LogicalType::kString, LogicalType::kBool}) {
    LogicalComponent column = LogicalComponent::vector("c", type);
    EXPECT_EQ(column.logical_type(), type);
    append_placeholder(column.values);
    ASSERT_EQ(value_count(column.values), 1u);
  }
  ComponentValues floats = make_component_values(LogicalType::kFloat64);
  append_placeholder(floats);
  EXPECT_EQ(std::get<Float64Values>(floats)[0], 0.0);
  // -0.0 == 0.0 holds, so the check above cannot tell the two apart; the sign bit pins the
  // placeholder to positive zero.
  EXPECT_FALSE(std::signbit(std::get<Float64Values>(floats)[0]));
  ComponentValues strings = make_component_values(LogicalType::kString);
  append_placeholder(strings);
  EXPECT_EQ(std::get<StringValues>(strings)[0], "");
}

TEST(Component, StringValuesKeepEmbeddedBytesAndOrder) {
  StringValues values;
  values.push_back("a");
  values.push_back("");
  // The explicit length of 3 keeps the bytes from the NUL on; a view made from the bare literal
  // would stop after x.
  values.push_back(std::string_view("x\0y", 3));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], "a");
  EXPECT_EQ(values[1], "");
  EXPECT_EQ(values[2], std::string_view("x\0y", 3));
}

TEST(Failure, IoErrorKindFollowsTheOsError) {
  // EACCES and EPERM share one kind, and EISDIR shows that an error without a kind of its own
  // becomes kOther.
  const struct {
    IoError error;
    IoErrorKind kind;
  } cases[] = {
      {IoError::from_errno(ENOENT), IoErrorKind::kNotFound},
      {IoError::from_errno(EACCES), IoErrorKind::kPermissionDenied},
      {IoError::from_errno(EPERM), IoErrorKind::kPermissionDenied},
      {IoError::from_errno(EISDIR), IoErrorKind::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.text);
    Failure failure = Failure::io(c.error);
    EXPECT_EQ(failure.category, FailureCategory::kIo);
    ASSERT_TRUE(failure.io_error.has_value());
    EXPECT_EQ(failure.io_error->kind, c.kind);
    EXPECT_EQ(failure.message, c.error.text);
  }
  EXPECT_EQ(Failure::io(IoError::from_errno(ENOENT)).message,
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vellumkite
