/*
 * Checks that a set built from a list of strings matches whole byte strings exactly, at small and
 * large sizes, and that a set without members matches nothing.
 */
#include "decode/missing_value_set.hpp"

#include <gtest/gtest.h>

namespace vellumkite {
namespace {

TEST(MissingValueSet, MatchesExactBytesIncludingTheEmptyString) {
  // The explicit length 2 keeps the NUL and the 'x'; built from the bare literal, the string would
  // stop at the NUL and merely repeat "".
  const std::vector<std::string> members = {"NA", "", std::string("\0x", 2), std::string(100, 'n')};
  MissingValueSet missing(members);
  for (const std::string& member : members) {
    EXPECT_TRUE(missing.contains(member)) << member;
  }
  // Near misses by case, padding or length: 99 and 101 bytes bracket the 100-byte member, and a
  // lone NUL is a prefix of the two-byte one.
  const std::vector<std::string> others = {"na",
                                           " NA",
                                           "NA ",
                                           "N/A",
                                           "NAN",
                                           "N",
                                           std::string(1, '\0'),
                                           std::string(99, 'n'),
                                           std::string(101, 'n')};
  for (const std::string& other : others) {
    EXPECT_FALSE(missing.contains(other)) << other;
  }
  EXPECT_FALSE(missing.empty());
}

TEST(MissingValueSet, FindsEveryMemberOfALargeSet) {
  std::vector<std::string> members;
  for (int i = 0; i < 500; ++i) members.push_back("m" + std::to_string(i));
  MissingValueSet missing(members);
  for (int i = 0; i < 500; ++i) EXPECT_TRUE(missing.contains("m" + std::to_string(i)));
  // "m500" to "m999" are as long as the members "m100" to "m499", so only their digits tell them
  // apart.
  for (int i = 500; i < 1000; ++i) EXPECT_FALSE(missing.contains("m" + std::to_string(i)));
}

TEST(MissingValueSet, EmptySetHoldsNothing) {
  MissingValueSet missing;
  EXPECT_TRUE(missing.empty());
  // The empty string counts as missing only when listed, as in the first test.
  EXPECT_FALSE(missing.contains(""));
  EXPECT_TRUE(MissingValueSet(std::vector<std::string>{}).empty());
}

}  // namespace
}  // namespace vellumkite
