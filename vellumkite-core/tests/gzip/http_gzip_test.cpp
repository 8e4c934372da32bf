/*
 * Inflates HTTP bodies that must hold exactly one gzip member and checks the bytes, the place they
 * end up in and the message of a refusal. The helper inflate() sizes a first buffer, from the
 * trailer's hint unless a test gives a size, runs the body through an InflatedBody and copies the
 * result out. A hint that is too small costs a spill and a copy but must not change the bytes,
 * while the hint itself is capped so that a false trailer cannot ask for any amount.
 */
#include "vellumkite/http_gzip.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gzip_fixtures.hpp"

namespace vellumkite {
namespace {

using testing::deterministic_text;
using testing::gzip_member;

// Stands for "use the hint"; no real buffer could have this size.
constexpr std::size_t kHinted = std::numeric_limits<std::size_t>::max();

struct Inflated {
  Status status;
  std::string bytes;
  // True when the whole output fitted the buffer supplied by the caller.
  bool in_first_buffer = false;
};

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Inflates into a first buffer of `first_capacity` bytes, or of the size
// the body's trailer suggests, as the R routine does.
Inflated inflate(std::string_view body, std::size_t first_capacity = kHinted) {
  if (first_capacity == kHinted) first_capacity = http_gzip_size_hint(bytes_of(body), body.size());
  std::vector<std::uint8_t> first(first_capacity);
  InflatedBody inflated(first.data(), first.size());
  Inflated result{inflate_http_gzip_body(bytes_of(body), body.size(), inflated), "", false};
  // copy_to receives only a pointer, so the string must have its full size beforehand.
  result.bytes.resize(inflated.size());
  inflated.copy_to(reinterpret_cast<std::uint8_t*>(result.bytes.data()));
  result.in_first_buffer = inflated.in_first_buffer();
  return result;
}

// Changes the last four bytes and leaves the CRC as it was. The member is taken by value, so the
// caller's stays intact; it must have at least four bytes, or the position would wrap.
std::string with_stored_length(std::string member, std::uint32_t length) {
  std::string trailer_length;
  testing::append_le32(trailer_length, length);
  return member.replace(member.size() - 4, 4, trailer_length);
}

TEST(HttpGzipBody, InflatesExactlyOneMember) {
  testing::GzipMemberFields named;
  named.name = "body.json";
  named.header_check = true;
  // Larger than the decoder's window, so windows must be joined in order.
  const std::string large = deterministic_text(700000);
  struct Case {
    const char* name;
    std::string body;
    std::string payload;
  };
  const Case cases[] = {
      {"empty payload", gzip_member("").bytes, ""},
      {"short payload", gzip_member("{\"ok\":true}").bytes, "{\"ok\":true}"},
      {"many windows", gzip_member(large, named).bytes, large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the empty payload the hint is 0, and a buffer of no bytes must still count as holding
    // the result.
    Inflated inflated = inflate(c.body);
    ASSERT_TRUE(inflated.status.ok()) << inflated.status.failure().message;
    EXPECT_EQ(inflated.bytes, c.payload);
    // The hint sizes the buffer exactly, so a good body is never copied.
    EXPECT_TRUE(inflated.in_first_buffer);
  }
}

TEST(HttpGzipBody, SpillsPastAFirstBufferThatIsTooSmall) {
  const std::string payload = deterministic_text(300000, 7);
  const std::string body = gzip_member(payload).bytes;
  // Runs from no buffer at all to one with 9 bytes to spare. The pair 299999 and 300000 marks the
  // edge: the first spills because of a single byte, the second fits exactly.
  const std::size_t sizes[] = {0, 1, 8191, payload.size() - 1, payload.size(), payload.size() + 9};
  for (std::size_t first_capacity : sizes) {
    SCOPED_TRACE(first_capacity);
    Inflated inflated = inflate(body, first_capacity);
    ASSERT_TRUE(inflated.status.ok()) << inflated.status.failure().message;
    EXPECT_EQ(inflated.bytes, payload);
    EXPECT_EQ(inflated.in_first_buffer, first_capacity >= payload.size());
  }
}

TEST(HttpGzipBody, SizeHintTrustsTheTrailerOnlySoFar) {
  const std::string member = gzip_member("hello, world").bytes;
  // 18 is the smallest frame: a bare header of 10 bytes and a trailer of 8.
  const std::size_t deflate_size = member.size() - 18;
  struct Case {
    const char* name;
    std::string body;
    std::size_t hint;
  };
  // The hint is the stored length or a multiple of the DEFLATE size, whichever is less. DEFLATE
  // cannot expand beyond about 1032 to 1, which bounds the small body. For the 2 MiB body the
  // factor is 32, so the hint is 2097134 * 32 = 67108288 bytes instead of the 4294967295 claimed.
  const Case cases[] = {
      {"true length", member, 12},
      {"no room for a trailer", member.substr(0, 17), 0},
      {"length more than the data can hold", with_stored_length(member, 0xFFFFFFFFu),
       deflate_size * 1032},
      // Only the size and the trailer are read: a large body's lying
      // trailer reserves at most 32 times its DEFLATE data.
      {"large body, length it seldom reaches",
       with_stored_length(std::string(2 * 1024 * 1024, '\0'), 0xFFFFFFFFu),
       (2 * 1024 * 1024 - 18) * std::size_t{32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(http_gzip_size_hint(bytes_of(c.body), c.body.size()), c.hint);
  }
}

TEST(HttpGzipBody, RejectsTruncatedPaddedOrCorruptBodies) {
  const std::string member = gzip_member("hello, world").bytes;
  std::string flipped_crc = member;
  // The CRC begins 8 bytes before the end; one flipped bit is enough to break the match.
  flipped_crc[member.size() - 8] ^= 0x10;
  std::string bad_method = member;
  bad_method[2] = '\x07';
  // Faults found by the decoder carry this prefix, whereas bytes left over after a good member
  // have a message of their own.
  const std::string malformed = "malformed or truncated gzip stream: ";
  const std::string checksum = malformed + "corrupt gzip stream does not have a matching checksum";
  const std::string trailing = "gzip stream contains trailing bytes or additional members";
  struct Case {
    const char* name;
    std::string body;
    std::string message;
  };
  // The cut at 14 bytes falls 4 bytes after the bare 10-byte header, hence inside the data.
  // Removing just the last byte leaves the data whole and the trailer short, which gives the other
  // message.
  const Case cases[] = {
      {"empty body", "", malformed + "unexpected end of file"},
      {"last trailer byte missing", member.substr(0, member.size() - 1),
       malformed + "unexpected end of file"},
      {"cut inside the data", member.substr(0, 14), malformed + "incomplete deflate stream"},
      {"flipped CRC bit", flipped_crc, checksum},
      // The length sizes the buffer too: one byte of it to spare, or one short.
      {"stored length one too many", with_stored_length(member, 13), checksum},
      {"stored length one short", with_stored_length(member, 11), checksum},
      {"begins 1F 8B 07", bad_method, malformed + "invalid gzip header"},
      {"two members", member + member, trailing},
      {"one zero byte after", member + '\0', trailing},
      // A second member is not looked at, however broken it is.
      {"garbage after", member + "\x1F\x8B", trailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized by the hint, as for a good body, so a false length also changes the buffer that is
    // used.
    Status status = inflate(c.body).status;
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().message, c.message);
    EXPECT_EQ(status.failure().category, FailureCategory::kDecode);
    EXPECT_FALSE(status.failure().io_error.has_value());
  }
}

}  // namespace
}  // namespace vellumkite
