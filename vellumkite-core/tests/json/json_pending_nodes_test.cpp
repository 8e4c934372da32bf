/*
 * Pushes nodes whose contents follow from their position, then checks that indexing, bulk copies,
 * short runs and regrowth after truncation all give back the expected numbers.
 */
#include "json/json_pending_nodes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vellumkite {
namespace {

// Both fields derive from the number, so a node pieced together from two positions fails the
// check.
void push_numbered(JsonPendingNodes& nodes, std::uint64_t number) {
  JsonNode& node = nodes.push();
  node.bits = number;
  node.kind_and_size = number * 3;
}

bool is_numbered(const JsonNode& node, std::uint64_t number) {
  return node.bits == number && node.kind_and_size == number * 3;
}

// Enough nodes for several chunks, so that runs and copies cross their
// ends, and the stack shrinks back across one and grows again.
TEST(JsonPendingNodes, KeepsEveryNodeAcrossItsChunks) {
  constexpr std::uint64_t kCount = 200000;
  JsonPendingNodes nodes;
  for (std::uint64_t i = 0; i < kCount; ++i) push_numbered(nodes, i);
  ASSERT_EQ(nodes.size(), kCount);
  // The stride is odd, so samples land at shifting offsets within power-of-two blocks.
  for (std::uint64_t i = 0; i < kCount; i += 997) EXPECT_TRUE(is_numbered(nodes[i], i));

  std::vector<JsonNode> copy(kCount - 5);
  nodes.copy_out(5, copy.size(), copy.data());
  for (std::uint64_t i = 0; i < copy.size(); ++i) ASSERT_TRUE(is_numbered(copy[i], i + 5));

  std::array<JsonNode, 16> scratch;
  // Sixteen nodes from 65530 reach 65545, crossing 65536; those from 131070 cross 131072.
  for (const std::size_t begin :
       {std::size_t{0}, std::size_t{65530}, std::size_t{65536}, std::size_t{131070}}) {
    SCOPED_TRACE(begin);
    const JsonNode* const run = nodes.run(begin, scratch.size(), scratch.data());
    for (std::size_t i = 0; i < scratch.size(); ++i) EXPECT_TRUE(is_numbered(run[i], begin + i));
  }

  // Sizes must descend, as each pass leaves only size + 2 nodes to cut.
  for (const std::size_t size :
       {std::size_t{131072}, std::size_t{65537}, std::size_t{65536}, std::size_t{3}}) {
    SCOPED_TRACE(size);
    nodes.truncate(size);
    // At size 3, slots 3 and 4 held 3 and 4, so stale nodes would show.
    push_numbered(nodes, 7);
    push_numbered(nodes, 8);
    EXPECT_EQ(nodes.size(), size + 2);
    EXPECT_TRUE(is_numbered(nodes[size - 1], size - 1));
    EXPECT_TRUE(is_numbered(nodes[size], 7));
    EXPECT_TRUE(is_numbered(nodes[size + 1], 8));
  }
}

}  // namespace
}  // namespace vellumkite
