/*
 * Feeds gzip members to the streaming decoder in pieces of many sizes and checks the output, the
 * bytes consumed and the failure reported. Most tests go through decode_member, which repeats
 * decode() until the member is finished, fails or makes no more progress, and then lets
 * end_of_input() name what was cut off. The others call the decoder directly to look at what holds
 * between calls: a fault that stays, a stop exactly at the end of a member, a reset, and memory
 * that does not grow with the output.
 */
#include "gzip/gzip_member_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gzip_fixtures.hpp"
#include "host_system.hpp"

namespace vellumkite {
namespace {

using testing::deterministic_text;
using testing::gzip_member;
using testing::GzipMember;
using testing::GzipMemberFields;
using testing::resident_bytes;

// The messages are compared whole, so a change of wording in the decoder has to be repeated here.
// This one covers input that ends in the header or the trailer.
constexpr const char* kUnexpectedEnd = "unexpected end of file";
// Used only when the input ends inside the compressed data.
constexpr const char* kIncompleteDeflate = "incomplete deflate stream";
// One text for three mismatches: the header's check value, the CRC of the data and the stored
// length.
constexpr const char* kChecksum = "corrupt gzip stream does not have a matching checksum";
constexpr const char* kInvalidHeader = "invalid gzip header";
constexpr const char* kFieldTooLong = "gzip header field too long";
constexpr const char* kCorruptDeflate = "corrupt deflate stream";

// What a caller is left with, including the output delivered before a failure.
struct Decoded {
  std::string output;
  // Doubles as the offset of the next input byte to offer.
  std::size_t consumed = 0;
  // Stays at its successful default when the member finishes.
  Status status;
};

// Upper limits for one call: input_chunk may exceed what is left, so SIZE_MAX offers the whole
// rest at once, and output_chunk is the size of the output buffer.
struct Chunking {
  std::size_t input_chunk;
  std::size_t output_chunk;
  // Before each step, also ask with no input at all, as a caller with an
  // empty buffer may.
  bool poll_without_input = false;
};

// Drives one member through the decoder as a streaming caller would.
Decoded decode_member(std::string_view bytes, Chunking chunking) {
  GzipMemberDecoder decoder;
  std::vector<std::uint8_t> piece(chunking.output_chunk);
  Decoded decoded;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // A finished decoder is not called again, so bytes after the member remain unconsumed.
  while (!decoder.finished()) {
    if (chunking.poll_without_input) {
      Result<GzipProgress> idle = decoder.decode(nullptr, 0, piece.data(), piece.size());
      if (!idle.ok()) {
        decoded.status = idle.failure();
        break;
      }
      // A call without input may still produce bytes from input taken earlier; dropping them would
      // leave a hole in the output.
      decoded.output.append(reinterpret_cast<const char*>(piece.data()), idle->produced);
    }
    // Becomes 0 once the bytes run out. The decoder is still called then, since it may have output
    // left to hand over.
    std::size_t offered = std::min(chunking.input_chunk, bytes.size() - decoded.consumed);
    Result<GzipProgress> step =
        decoder.decode(data + decoded.consumed, offered, piece.data(), piece.size());
    if (!step.ok()) {
      decoded.status = step.failure();
      break;
    }
    decoded.consumed += step->consumed;
    decoded.output.append(reinterpret_cast<const char*>(piece.data()), step->produced);
    // Neither input taken nor output made means that nothing more will come. Without this exit a
    // truncated member would loop forever.
    if (step->consumed == 0 && step->produced == 0) {
      decoded.status = decoder.end_of_input();
      break;
    }
  }
  return decoded;
}

// Takes a Status or a Result.
template <typename Outcome>
void ExpectDamage(const Outcome& outcome, std::string_view text) {
  // Leaves this helper alone on failure, so a table of cases carries on with the next one.
  ASSERT_FALSE(outcome.ok()) << "expected: " << text;
  EXPECT_EQ(outcome.failure().message, text);
  EXPECT_EQ(outcome.failure().category, FailureCategory::kDecode);
  // Damage in the data must not look like a failed read.
  EXPECT_FALSE(outcome.failure().io_error.has_value());
}

// Fills each optional header field. The extra field's 5 bytes follow the 10 fixed ones and a
// 2-byte length, so the name starts at offset 17, which RejectsBadMembers relies on.
GzipMemberFields all_fields() {
  GzipMemberFields fields;
  fields.extra = std::string("ab\0cd", 5);  // a NUL inside must not end it
  fields.name = "table.csv";
  fields.comment = "nightly export";
  fields.header_check = true;
  return fields;
}

TEST(GzipMemberDecoder, DecodesWhateverTheChunking) {
  // 65535 is the most that the extra field's 16-bit length can express. The name and comment end
  // at a NUL and have no limit in the format; the decoder holds them to the same size, and one
  // byte more is refused in RejectsBadMembers.
  GzipMemberFields at_limits;
  at_limits.extra = std::string(65535, '\0');
  at_limits.name = std::string(65535, 'n');
  at_limits.comment = std::string(65535, 'c');
  at_limits.header_check = true;
  struct Case {
    const char* name;
    std::string payload;
    GzipMemberFields fields;
  };
  const Case cases[] = {
      {"bare header", deterministic_text(20000), {}},
      {"every optional field", deterministic_text(20000), all_fields()},
      {"fields at their length limits", "x", at_limits},
      {"empty payload", "", all_fields()},
  };
  // Single bytes in and out force a stop at every boundary inside the fields and the trailer,
  // while SIZE_MAX lets one call cross them all if the output has room.
  const Chunking chunkings[] = {{1, 1},       {1, 8192},     {7, 3},
                                {3, 5, true}, {SIZE_MAX, 1}, {SIZE_MAX, 8192}};
  for (const Case& c : cases) {
    GzipMember member = gzip_member(c.payload, c.fields);
    for (const Chunking& chunking : chunkings) {
      SCOPED_TRACE(std::string(c.name) + ", input chunk " + std::to_string(chunking.input_chunk) +
                   ", output chunk " + std::to_string(chunking.output_chunk) +
                   (chunking.poll_without_input ? ", idle polls" : ""));
      Decoded decoded = decode_member(member.bytes, chunking);
      ASSERT_TRUE(decoded.status.ok()) << decoded.status.failure().message;
      EXPECT_EQ(decoded.output, c.payload);
      EXPECT_EQ(decoded.consumed, member.bytes.size());
    }
  }
}

TEST(GzipMemberDecoder, TruncationAtEveryOffsetNamesWhereItCut) {
  GzipMember member = gzip_member(deterministic_text(700), all_fields());
  // From here on the data is complete and only trailer bytes are missing.
  std::size_t body_end = member.header_size + member.body_size;
  for (std::size_t input_chunk : {std::size_t{1}, SIZE_MAX}) {
    // Starts at the empty input and stops one byte short of the full member, so each cut must
    // fail.
    for (std::size_t cut = 0; cut < member.bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(member.bytes.size()) +
                   ", input chunk " + std::to_string(input_chunk));
      Decoded decoded =
          decode_member(std::string_view(member.bytes).substr(0, cut), {input_chunk, 64});
      // A cut right after the header already counts as inside the data, though none of it has
      // arrived; a cut at body_end counts as inside the trailer.
      bool in_body = cut >= member.header_size && cut < body_end;
      ExpectDamage(decoded.status, in_body ? kIncompleteDeflate : kUnexpectedEnd);
    }
  }
}

TEST(GzipMemberDecoder, RejectsBadMembers) {
  const std::string good = gzip_member("payload", all_fields()).bytes;
  // The last 8 bytes are the CRC and then the length, both with the low byte first, so offsets 0
  // and 4 from here are their lowest bytes.
  const std::size_t trailer = good.size() - 8;
  // Works on a fresh copy, so each case has exactly one wrong byte.
  auto with = [&](std::size_t offset, char byte) {
    std::string bytes = good;
    bytes[offset] = byte;
    return bytes;
  };
  GzipMemberFields long_name;
  long_name.name = std::string(65536, 'n');
  GzipMemberFields long_comment;
  long_comment.comment = std::string(65536, 'c');
  GzipMember plain = gzip_member("payload");
  // The byte 07 has its three lowest bits set: the first marks the last block, and the other two
  // give type 3, which DEFLATE reserves.
  std::string invalid_block = plain.bytes.substr(0, plain.header_size) + '\x07';
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"empty input", "", kUnexpectedEnd},
      // The fixed header is judged only once all ten bytes are there.
      {"three bytes of a bad header", "\x1F\x8B\x07", kUnexpectedEnd},
      {"nine zero bytes", std::string(9, '\0'), kUnexpectedEnd},
      {"ten zero bytes", std::string(10, '\0'), kInvalidHeader},
      {"first magic byte", with(0, '\x1E'), kInvalidHeader},
      {"second magic byte", with(1, '\x8C'), kInvalidHeader},
      {"method 7", with(2, '\x07'), kInvalidHeader},
      {"reserved flag bit 5", with(3, good[3] | '\x20'), kInvalidHeader},
      {"reserved flag bit 6", with(3, good[3] | '\x40'), kInvalidHeader},
      {"reserved flag bit 7", with(3, static_cast<char>(good[3] | 0x80)), kInvalidHeader},
      {"name byte under the header check", with(17, 'X'), kChecksum},
      {"name of 65536 bytes", gzip_member("", long_name).bytes, kFieldTooLong},
      {"comment of 65536 bytes", gzip_member("", long_comment).bytes, kFieldTooLong},
      {"reserved block type", invalid_block, kCorruptDeflate},
      {"flipped stored CRC bit", with(trailer, good[trailer] ^ '\x01'), kChecksum},
      {"stored length one more", with(trailer + 4, good[trailer + 4] + 1), kChecksum},
      {"stored length one less", with(trailer + 4, good[trailer + 4] - 1), kChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text is expected whether the member comes whole or byte by byte, so the verdict
    // must not depend on where the calls split it.
    ExpectDamage(decode_member(c.bytes, {SIZE_MAX, 8192}).status, c.text);
    ExpectDamage(decode_member(c.bytes, {1, 8192}).status, c.text);
  }
}

TEST(GzipMemberDecoder, DeliversAllDataBeforeATrailerFault) {
  const std::string payload = deterministic_text(50000);
  std::string bytes = gzip_member(payload).bytes;
  // Raises the low byte of the stored length, turning 50000 (C350 in hex) into 50001 without a
  // carry.
  bytes[bytes.size() - 4] += 1;
  Decoded decoded = decode_member(bytes, {SIZE_MAX, 8192});
  ExpectDamage(decoded.status, kChecksum);
  EXPECT_EQ(decoded.output, payload);

  // The fault is kept: asking again cannot turn it into success.
  GzipMemberDecoder decoder;
  // One byte more than the payload, so a full buffer cannot be what ends the first call.
  std::vector<std::uint8_t> out(payload.size() + 1);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // This call succeeds although it takes in the bad trailer: its output is handed over first, and
  // the next call, which gets no input, reports the fault.
  Result<GzipProgress> first = decoder.decode(data, bytes.size(), out.data(), out.size());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->produced, payload.size());
  Result<GzipProgress> second = decoder.decode(data, 0, out.data(), out.size());
  ExpectDamage(second, kChecksum);
  ExpectDamage(decoder.end_of_input(), kChecksum);
}

TEST(GzipMemberDecoder, StopsAtTheTrailerAndStartsAgainAfterReset) {
  GzipMember first = gzip_member("first member\n", all_fields());
  GzipMember second = gzip_member("second member\n");
  std::string both = first.bytes + second.bytes;
  const auto* data = reinterpret_cast<const std::uint8_t*>(both.data());
  std::uint8_t out[64];

  GzipMemberDecoder decoder;
  // Without room for output the decoder still reads the header and stops exactly behind it, even
  // though both members are on offer.
  Result<GzipProgress> header_only = decoder.decode(data, both.size(), nullptr, 0);
  ASSERT_TRUE(header_only.ok());
  EXPECT_TRUE(decoder.header_parsed());
  EXPECT_EQ(header_only->consumed, first.header_size);
  EXPECT_EQ(header_only->produced, 0u);

  std::size_t position = header_only->consumed;
  Result<GzipProgress> body =
      decoder.decode(data + position, both.size() - position, out, sizeof out);
  ASSERT_TRUE(body.ok());
  EXPECT_TRUE(decoder.finished());
  // Ending the input here is fine because the member is complete.
  EXPECT_TRUE(decoder.end_of_input().ok());
  position += body->consumed;
  EXPECT_EQ(position, first.bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), body->produced), "first member\n");

  // Clears the finished state, so the same decoder can take the next header from the current
  // position.
  decoder.reset();
  Result<GzipProgress> next =
      decoder.decode(data + position, both.size() - position, out, sizeof out);
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(decoder.finished());
  EXPECT_EQ(position + next->consumed, both.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), next->produced), "second member\n");
}

TEST(GzipMemberDecoder, InflatesHundredMegabytesInBoundedMemory) {
  constexpr std::size_t kBlock = 1 << 20;
  constexpr std::size_t kBlocks = 100;
  std::string block = deterministic_text(kBlock, 7);
  testing::GzipMemberWriter writer({}, 1);
  std::uint32_t payload_crc = 0;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    // A different first byte per block keeps the payload from being periodic.
    block[0] = static_cast<char>('A' + i % 26);
    writer.add(block);
    payload_crc = testing::crc_of(block, payload_crc);
  }
  const std::string compressed = writer.finish().bytes;
  const auto* data = reinterpret_cast<const std::uint8_t*>(compressed.data());

  GzipMemberDecoder decoder;
  std::uint8_t out[8192];
  std::size_t position = 0;
  std::uint64_t total = 0;
  std::uint32_t output_crc = 0;
  // Measured after the compressed bytes and buffers exist, so that only growth during inflation
  // counts.
  const std::size_t baseline = resident_bytes();
  std::size_t peak = baseline;
  for (std::size_t steps = 0; !decoder.finished(); ++steps) {
    Result<GzipProgress> step =
        decoder.decode(data + position, compressed.size() - position, out, sizeof out);
    ASSERT_TRUE(step.ok()) << step.failure().message;
    // Each step must make progress, or the loop would never end.
    ASSERT_TRUE(step->consumed > 0 || step->produced > 0);
    position += step->consumed;
    total += step->produced;
    output_crc = testing::crc_of(
        std::string_view(reinterpret_cast<const char*>(out), step->produced), output_crc);
    // Sampled now and then to keep the measuring cheap; 512 steps of at most 8 KiB produce up to 4
    // MiB. The sample after the loop covers the remainder.
    if (steps % 512 == 0) peak = std::max(peak, resident_bytes());
  }
  peak = std::max(peak, resident_bytes());
  EXPECT_EQ(total, std::uint64_t{kBlock} * kBlocks);
  EXPECT_EQ(output_crc, payload_crc);
  EXPECT_EQ(position, compressed.size());
  // The peak starts at the baseline and only rises, so the unsigned difference cannot wrap. The
  // limit of 4 MiB is far below the 100 MiB produced.
  EXPECT_LT(peak - baseline, std::size_t{4} << 20) << "resident memory grew while inflating";
}

}  // namespace
}  // namespace vellumkite
