#include "column_storage.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vellumkite {
namespace {

// Faulting pages in is advice: whatever the range, aligned or not, empty or
// spanning many pages, the bytes inside it and around it keep their values.
TEST(PrefaultPages, KeepsEveryByte) {
  constexpr std::size_t kSize = std::size_t{3} << 20;
  std::vector<unsigned char> bytes(kSize);
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  const struct {
    std::size_t offset;
    std::size_t size;
  } ranges[] = {{0, kSize}, {1, kSize - 1}, {4095, 8193}, {12345, 0}, {100, 10}, {kSize / 2, 1}};
  for (const auto& range : ranges) {
    prefault_pages(bytes.data() + range.offset, range.size);
  }
  std::size_t changed = 0;
  for (std::size_t i = 0; i < kSize; ++i) {
    changed += bytes[i] != static_cast<unsigned char>(i * 7 + 1);
  }
  EXPECT_EQ(changed, 0u);
}

// Keeping room moves the values into fresh storage in huge pages: from
// empty, from a store that already holds values, past the size that asks
// for huge pages, and never shrinking.
TEST(KeepRoom, GrowingStringsKeepTheirValues) {
  constexpr std::size_t kLarge = std::size_t{5} << 20;
  StringValues values;
  keep_room(values, 2, 16);
  const std::string long_text(100, 'q');
  for (const std::string& text : {std::string("one"), std::string(), long_text}) {
    values.push_back(text);
  }
  const StringValues before = values;
  keep_room(values, kLarge / 8, kLarge);
  EXPECT_TRUE(values == before);
  EXPECT_GE(values.offsets().capacity(), kLarge / 8 + 1);
  EXPECT_GE(values.byte_capacity(), kLarge);
  keep_room(values, 1, 1);
  EXPECT_GE(values.byte_capacity(), kLarge);
  values.push_back("after");
  EXPECT_EQ(values[2], long_text);
  EXPECT_EQ(values[3], "after");
}

}  // namespace
}  // namespace vellumkite
