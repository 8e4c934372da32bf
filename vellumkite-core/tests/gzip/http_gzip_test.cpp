#include "vellumkite/http_gzip.hpp"

#include <gtest/gtest.h>

#include "gzip_fixtures.hpp"

namespace vellumkite {
namespace {

using testing::deterministic_text;
using testing::gzip_member;

Result<std::vector<std::uint8_t>> inflate(std::string_view body) {
  return inflate_http_gzip_body(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

TEST(HttpGzipBody, InflatesExactlyOneMember) {
  testing::GzipMemberFields named;
  named.name = "body.json";
  named.header_check = true;
  // Larger than one output piece, so pieces must be joined in order.
  const std::string large = deterministic_text(100000);
  struct Case {
    const char* name;
    std::string body;
    std::string payload;
  };
  const Case cases[] = {
      {"empty payload", gzip_member("").bytes, ""},
      {"short payload", gzip_member("{\"ok\":true}").bytes, "{\"ok\":true}"},
      {"many pieces", gzip_member(large, named).bytes, large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<std::uint8_t>> inflated = inflate(c.body);
    ASSERT_TRUE(inflated.ok()) << inflated.failure().message;
    EXPECT_EQ(std::string(inflated->begin(), inflated->end()), c.payload);
  }
}

TEST(HttpGzipBody, RejectsTruncatedPaddedOrCorruptBodies) {
  const std::string member = gzip_member("hello, world").bytes;
  std::string flipped_crc = member;
  flipped_crc[member.size() - 8] ^= 0x10;
  std::string bad_method = member;
  bad_method[2] = '\x07';
  const std::string malformed = "malformed or truncated gzip stream: ";
  const std::string trailing = "gzip stream contains trailing bytes or additional members";
  struct Case {
    const char* name;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {"empty body", "", malformed + "unexpected end of file"},
      {"last trailer byte missing", member.substr(0, member.size() - 1),
       malformed + "unexpected end of file"},
      {"cut inside the data", member.substr(0, 14), malformed + "incomplete deflate stream"},
      {"flipped CRC bit", flipped_crc,
       malformed + "corrupt gzip stream does not have a matching checksum"},
      {"begins 1F 8B 07", bad_method, malformed + "invalid gzip header"},
      {"two members", member + member, trailing},
      {"one zero byte after", member + '\0', trailing},
      // A second member is not looked at, however broken it is.
      {"garbage after", member + "\x1F\x8B", trailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<std::uint8_t>> inflated = inflate(c.body);
    ASSERT_FALSE(inflated.ok());
    EXPECT_EQ(inflated.failure().message, c.message);
    EXPECT_EQ(inflated.failure().category, FailureCategory::Decode);
    EXPECT_FALSE(inflated.failure().io_error.has_value());
  }
}

}  // namespace
}  // namespace vellumkite
