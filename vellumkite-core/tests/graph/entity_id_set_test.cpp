/*
 * Checks that entity IDs compare by kind as well as by value, and that EntityIdSet answers just as
 * std::set does. One list of awkward IDs feeds both containers in step, for several starting
 * sizes. String IDs are views into a separate vector of texts, so that vector has to outlive the
 * list and the sets filled from it.
 */
#include "graph/entity_id_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vellumkite {
namespace {

using namespace std::string_view_literals;

TEST(EntityId, EqualOnlyWithTheSameKindAndValue) {
  struct Case {
    EntityId a;
    EntityId b;
    bool equal;
  };
  // The sv suffix keeps the full length: "a\0b" is three bytes and must differ from "a", which a
  // comparison stopping at the zero byte would miss.
  const std::vector<Case> cases = {
      {std::int64_t{7}, std::int64_t{7}, true}, {"7"sv, "7"sv, true},
      {std::int64_t{7}, "7"sv, false},          {"007"sv, "7"sv, false},
      {std::int64_t{0}, ""sv, false},           {"a\0b"sv, "a"sv, false},
      {"caf\xC3\xA9"sv, "caf\xC3\xA9"sv, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases.data()));
    EXPECT_EQ(c.a == c.b, c.equal);
    // Equal IDs must hash alike; unequal ones may collide, so nothing is asked of them.
    if (c.equal) {
      EXPECT_EQ(hash_entity_id(c.a), hash_entity_id(c.b));
    }
  }
}

// IDs chosen to collide in the low bits of a weak hash: multiples of 2^32,
// the int64 extremes, and texts that differ in one byte or only in kind.
std::vector<EntityId> awkward_ids(std::vector<std::string>& texts) {
  std::vector<EntityId> ids;
  for (std::int64_t k = -2000; k < 2000; ++k) ids.push_back(k * (std::int64_t{1} << 32));
  ids.push_back(std::numeric_limits<std::int64_t>::min());
  ids.push_back(std::numeric_limits<std::int64_t>::max());
  // The remainder makes each text from "0" to "1499" occur twice, so insert must also report
  // repeats.
  for (int k = 0; k < 3000; ++k) texts.push_back(std::to_string(k % 1500));
  for (int k = 0; k < 1500; ++k) texts.push_back("0" + std::to_string(k));
  texts.push_back("");
  // Views are taken only after the last push_back, since a reallocation would move the strings
  // under them.
  for (const std::string& text : texts) ids.push_back(std::string_view(text));
  // 0 is already present from the multiples of 2^32, where k was 0.
  for (std::int64_t k = 0; k < 1500; ++k) ids.push_back(k);
  return ids;
}

TEST(EntityIdSet, AgreesWithAnOrderedSetWhetherSizedOrGrown) {
  std::vector<std::string> texts;
  texts.reserve(5000);  // the IDs borrow these texts
  const std::vector<EntityId> ids = awkward_ids(texts);
  // The list holds 10003 IDs, 8502 of them distinct, far more than the sizes 0 and 3 announce.
  for (std::size_t expected : {std::size_t{0}, std::size_t{3}, ids.size()}) {
    SCOPED_TRACE(::testing::Message() << "sized for " << expected);
    EntityIdSet set(expected);
    std::set<EntityId> reference;
    for (const EntityId& id : ids) {
      ASSERT_EQ(set.insert(id), reference.insert(id).second);
    }
    EXPECT_EQ(set.size(), reference.size());
    for (const EntityId& id : ids) EXPECT_TRUE(set.contains(id));
    // Near misses: 2^33 + 1 is one past a stored multiple of 2^32, and "1500" is one past the last
    // text.
    for (const EntityId& absent : {EntityId(std::int64_t{1} << 33 | 1), EntityId("1500"sv),
                                   EntityId("000"sv), EntityId(std::int64_t{-1})}) {
      EXPECT_FALSE(set.contains(absent));
    }
  }
}

TEST(EntityIdSet, EmptySetContainsNothing) {
  const EntityIdSet set;
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.contains(std::int64_t{0}));
  EXPECT_FALSE(set.contains(""sv));
}

}  // namespace
}  // namespace vellumkite
