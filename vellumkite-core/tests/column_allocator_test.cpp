#include "vellumkite/column_allocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>

#include "vellumkite/component.hpp"

namespace vellumkite {
namespace {

using column_memory::kMappedBlockMinimum;

// Sizes on both sides of the switch from heap to mapped blocks, and one that
// ends inside a huge page.
TEST(ColumnAllocatorTest, BlocksOnBothSidesOfTheMappingThresholdHoldEveryByte) {
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, kMappedBlockMinimum - 1,
                            kMappedBlockMinimum, kMappedBlockMinimum + 1,
                            3 * kMappedBlockMinimum + 4099}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(column_memory::allocate(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    std::memset(block, 0xA5, bytes);
    if (bytes > 0) {
      EXPECT_EQ(block[0], 0xA5);
      EXPECT_EQ(block[bytes - 1], 0xA5);
    }
    column_memory::deallocate(block, bytes);
  }
}

// Growing across the threshold moves the values from a heap block into a
// mapped one and back to the heap when shrunk; moves hand the block over.
TEST(ColumnAllocatorTest, ColumnsKeepTheirValuesAcrossGrowthMovesAndShrinking) {
  const std::size_t count = 2 * kMappedBlockMinimum / sizeof(std::int64_t) + 3;
  Int64Values values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::int64_t>(i) - 7);
  Int64Values moved = std::move(values);
  EXPECT_TRUE(values.empty());
  moved.resize(5);
  moved.shrink_to_fit();
  EXPECT_EQ(moved, (Int64Values{-7, -6, -5, -4, -3}));

  ColumnBytes bytes(kMappedBlockMinimum + 10, 'x');
  bytes += "tail";
  ColumnBytes copy = bytes;
  EXPECT_EQ(copy.size(), kMappedBlockMinimum + 14);
  EXPECT_EQ(copy.substr(copy.size() - 5), "xtail");
}

}  // namespace
}  // namespace vellumkite
