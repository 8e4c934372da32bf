#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vellumkite/hash_mixer.hpp"
#include "vellumkite/hash_table_sizing.hpp"

namespace vellumkite {
namespace {

TEST(HashTableSizing, TakesThePowerOfTwoThatHoldsTheMembersWithinTheLoad) {
  struct Case {
    std::size_t members;
    LoadFactor load;
    std::size_t slots;
  };
  const Case cases[] = {
      {0, kHalfFull, 8},         {4, kHalfFull, 8},       {5, kHalfFull, 16},
      {1024, kHalfFull, 2048},   {1025, kHalfFull, 4096}, {6, LoadFactor{3, 4}, 8},
      {7, LoadFactor{3, 4}, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slot_count_for(c.members, c.load), c.slots) << c.members;
    EXPECT_TRUE(slots_hold(c.slots, c.members, c.load)) << c.members;
    if (c.slots > 8) {
      EXPECT_FALSE(slots_hold(c.slots / 2, c.members, c.load)) << c.members;
    }
  }
}

// Texts one byte apart, at every place of the word loop and of the tail,
// and texts that differ only in length (a zero byte more).
TEST(HashMixer, EveryByteAndTheLengthCount) {
  std::set<std::uint64_t> hashes;
  const std::string base(20, 'a');
  std::size_t texts = 0;
  for (std::size_t length = 0; length <= base.size(); ++length) {
    const std::string text = base.substr(0, length);
    hashes.insert(hash_bytes(text.data(), text.size()));
    const std::string zeros(length, '\0');
    hashes.insert(hash_bytes(zeros.data(), zeros.size()));
    texts += 2;
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = text;
      changed[at] = 'b';
      hashes.insert(hash_bytes(changed.data(), changed.size()));
      ++texts;
    }
  }
  EXPECT_EQ(hashes.size(), texts - 1);  // the two empty texts are one
}

TEST(HashMixer, SpreadsPatternedIntegersOverTheLowBits) {
  std::set<std::uint64_t> low_bits;
  for (std::uint64_t i = 0; i < 64; ++i) low_bits.insert(mix_bits(i << 32) & 1023);
  EXPECT_GT(low_bits.size(), 50u);
}

}  // namespace
}  // namespace vellumkite
