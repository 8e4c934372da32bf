#include "json/json_value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json_description.hpp"
#include "json/json_reader.hpp"
#include "test_support.hpp"

namespace vellumkite {
namespace {

using testing::describe;
using testing::expect_documents;
using testing::stream_of;

TEST(JsonValue, KeepsTheLaterMemberOfARepeatedKey) {
  expect_documents({
      {R"({"a":1,"b":2,"a":3})", "{a:u3,b:u2}"},
      {R"({"a":1,"a":2,"a":3})", "{a:u3}"},
      {R"({"a":[1,2],"a":{"x":null}})", "{a:{x:null}}"},
      {R"({"a":{"x":1,"x":2},"b":[{"y":1,"y":true}]})", "{a:{x:u2},b:[{y:true}]}"},
      {R"({"z":1,"y":2,"x":3,"y":4})", "{x:u3,y:u4,z:u1}"},
  });
}

// Keys are compared a word at a time: a key that differs from a member's
// in one byte, at any place of any length, must not find it.
TEST(JsonValue, TellsApartKeysThatDifferInOneByte) {
  for (std::size_t size = 1; size <= 20; ++size) {
    const std::string key(size, 'k');
    Result<JsonDocument> document = read_json_document(stream_of("{\"" + key + "\":1}"));
    ASSERT_TRUE(document.ok()) << document.failure().message;
    EXPECT_TRUE(document->root().member(key).has_value()) << key;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = key;
      other[at] = 'x';
      EXPECT_FALSE(document->root().member(other).has_value()) << other;
    }
  }
}

TEST(JsonValue, LooksUpMembersStrictlyOrLeniently) {
  Result<JsonDocument> read = read_json_document(
      stream_of(R"({"nodes":[{"node":1}],"": "empty","z":0,"n":null,"\u00e9":1,"é2":2})"));
  ASSERT_TRUE(read.ok()) << read.failure().message;
  JsonDocument document = std::move(*read);
  const JsonValue root = document.root();
  // Keys are in byte order, so a key that starts with a non-ASCII byte
  // comes after every ASCII one.
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < root.size(); ++i) keys.emplace_back(root.member_key(i));
  const std::string e_acute = "\xC3\xA9";
  EXPECT_EQ(keys, (std::vector<std::string>{"", "n", "nodes", "z", e_acute, e_acute + "2"}));

  ASSERT_TRUE(root.member("nodes").has_value());
  EXPECT_EQ(describe(*root.member("nodes")), "[{node:u1}]");
  EXPECT_EQ(describe(*root.member("")), "'empty'");
  EXPECT_EQ(describe(*root.member(e_acute)), "u1");
  // A member whose value is null is present; a missing one is not.
  ASSERT_TRUE(root.member("n").has_value());
  EXPECT_TRUE(root.member("n")->is_null());
  EXPECT_FALSE(root.member("missing").has_value());
  EXPECT_FALSE(root.member("node").has_value());
  EXPECT_TRUE(root.member_or_null("missing").is_null());
  EXPECT_EQ(describe(root.member_or_null("z")), "u0");

  // Anything but an object has no members.
  const JsonValue nodes = root.member_or_null("nodes");
  EXPECT_FALSE(nodes.member("node").has_value());
  EXPECT_TRUE(nodes.member_or_null("node").is_null());
  EXPECT_TRUE(root.member_or_null("z").member_or_null("node").is_null());
  EXPECT_EQ(describe(nodes.element(0).member_or_null("node")), "u1");

  // Handles stay valid when their document moves.
  JsonDocument moved = std::move(document);
  EXPECT_EQ(describe(nodes), "[{node:u1}]");
}

TEST(JsonValue, FindsEveryMemberOfALargeUnorderedObject) {
  constexpr int kMembers = 2000;
  std::string bytes = "{";
  for (int i = kMembers - 1; i >= 0; --i) {
    bytes += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  bytes += "\"key7\":\"again\"}";
  Result<JsonDocument> document = read_json_document(stream_of(bytes));
  ASSERT_TRUE(document.ok()) << document.failure().message;
  const JsonValue root = document->root();
  EXPECT_EQ(root.size(), static_cast<std::size_t>(kMembers));
  for (int i = 0; i < kMembers; ++i) {
    SCOPED_TRACE(i);
    const std::optional<JsonValue> value = root.member("key" + std::to_string(i));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(describe(*value), i == 7 ? "'again'" : "u" + std::to_string(i));
  }
  for (std::size_t i = 1; i < root.size(); ++i)
    EXPECT_LT(root.member_key(i - 1), root.member_key(i));
  EXPECT_FALSE(root.member("key").has_value());
  EXPECT_FALSE(root.member("key20000").has_value());
}

}  // namespace
}  // namespace vellumkite
