#include "large_block_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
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

}  // namespace
}  // namespace vellumkite
