#include "vellumkite/text_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "vellumkite/component.hpp"

namespace vellumkite {
namespace {

// Every length up to past the widest short copy, appended after each other
// length, so that each copy size meets each alignment and each lands at
// the end of a buffer that has to grow.
TEST(TextBytes, AppendsEveryLengthExactly) {
  std::string source;
  for (int i = 0; i < 64; ++i) source.push_back(static_cast<char>('A' + i % 58));
  for (std::size_t before = 0; before <= 20; ++before) {
    for (std::size_t length = 0; length <= 40; ++length) {
      TextBytes bytes;
      bytes.append(source.data() + 7, before);
      bytes.append(source.data() + 3, length);
      const std::string expected = source.substr(7, before) + source.substr(3, length);
      ASSERT_EQ(bytes.view(), expected) << "after " << before << ", length " << length;
      ASSERT_GE(bytes.capacity(), bytes.size());
    }
  }
}

TEST(TextBytes, CopiesAndMovesKeepTheBytes) {
  TextBytes original;
  for (int i = 0; i < 1000; ++i) original.append("abcdefghij", static_cast<std::size_t>(i % 11));
  const std::string expected(original.view());

  TextBytes copy(original);
  EXPECT_EQ(copy.view(), expected);
  EXPECT_NE(copy.data(), original.data());
  copy.append("zz", 2);
  EXPECT_EQ(original.view(), expected);

  TextBytes assigned;
  assigned.append("x", 1);
  assigned = original;
  EXPECT_EQ(assigned.view(), expected);
  assigned = *&assigned;
  EXPECT_EQ(assigned.view(), expected);

  TextBytes moved(std::move(assigned));
  EXPECT_EQ(moved.view(), expected);
  EXPECT_EQ(assigned.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
  assigned.append("ok", 2);
  EXPECT_EQ(assigned.view(), "ok");

  TextBytes empty;
  TextBytes empty_copy(empty);
  EXPECT_EQ(empty_copy.size(), 0u);
  EXPECT_EQ(empty_copy.view(), "");
}

// Callers copy from data() with a size of 0 (an empty text, a column of
// none), which a null pointer would make undefined behaviour.
TEST(TextBytes, DataIsNeverNull) {
  TextBytes fresh;
  TextBytes moved_from;
  moved_from.append("abc", 3);
  TextBytes taker(std::move(moved_from));
  TextBytes assigned_from;
  assigned_from.append("abc", 3);
  taker = std::move(assigned_from);
  for (const TextBytes* bytes : {&fresh, &moved_from, &assigned_from, &taker}) {
    EXPECT_NE(bytes->data(), nullptr);
  }
  EXPECT_NE(StringValues().bytes().data(), nullptr);
  EXPECT_NE(TextBytes(fresh).data(), nullptr);
}

TEST(TextBytes, StringValuesCompareTheirUsedBytesOnly) {
  StringValues a;
  StringValues b;
  b.reserve(4, 4096);
  for (const char* text : {"", "one", "a longer text than sixteen bytes", "x"}) {
    a.push_back(text);
    b.push_back(text);
  }
  EXPECT_TRUE(a == b);
  EXPECT_EQ(b[2], "a longer text than sixteen bytes");
  EXPECT_EQ(b.bytes().size(), 36u);
  b.push_back("y");
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace vellumkite
