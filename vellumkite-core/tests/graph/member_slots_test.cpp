#include "graph/member_slots.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_reader.hpp"
#include "test_support.hpp"

namespace vellumkite {
namespace {

// Each element matched in turn, as a HIF list is read: runs of objects with
// the same keys share a list of keys, and the slots must still follow every
// change of keys, to fewer keys, to other keys, to none and back. A name
// given twice finds its member both times.
TEST(MemberSlots, FollowsEveryChangeOfKeysAlongAList) {
  Result<JsonDocument> document = read_json_document(testing::stream_of(
      R"([{"a":1,"b":2},{"a":3,"b":4},{"b":5},{"b":6},{"a":7,"c":8},{},{"b":9,"a":10},)"
      R"({"a":11,"b":12},{"ab":13}])"));
  ASSERT_TRUE(document.ok()) << document.failure().message;
  MemberSlots slots({"a", "b", "a"});
  // Per element: each name's value (- for none), then whether all keys are names.
  const std::vector<std::string> expected = {"1 2 1 +",   "3 4 3 +",    "- 5 - +",
                                             "- 6 - +",   "7 - 7 -",    "- - - +",
                                             "10 9 10 +", "11 12 11 +", "- - - -"};
  const JsonValue list = document->root();
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t row = 0; row < list.size(); ++row) {
    SCOPED_TRACE(row);
    const JsonValue object = list.element(row);
    slots.match(object);
    std::string found;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::optional<JsonValue> member = slots.member(object, i);
      found += member ? std::to_string(member->non_negative_integer()) + " " : "- ";
    }
    EXPECT_EQ(found + (slots.all_known() ? "+" : "-"), expected[row]);
  }
}

}  // namespace
}  // namespace vellumkite
