#include "gzip/raw_inflater.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gzip_fixtures.hpp"
#include "host_system.hpp"

namespace vellumkite {
namespace {

using testing::deterministic_text;
using testing::GuardedBuffer;

std::string deflate_raw(std::string_view payload, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK) std::abort();
  std::string out(deflateBound(&stream, payload.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// DEFLATE written bit by bit, for blocks no encoder would make.
class BitWriter {
 public:
  // Extra bits and header fields: least significant bit first.
  BitWriter& bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1u);
    return *this;
  }
  // Huffman codes: most significant bit first.
  BitWriter& code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) put((value >> i) & 1u);
    return *this;
  }
  // A symbol of the fixed literal/length code.
  BitWriter& fixed(std::uint32_t symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  std::string bytes() const { return bytes_; }

 private:
  void put(std::uint32_t bit) {
    if (used_ % 8 == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(bytes_.back() | (bit << (used_ % 8)));
    ++used_;
  }
  std::string bytes_;
  std::size_t used_ = 0;
};

struct Chunking {
  std::size_t input_chunk;
  std::size_t output_chunk;
};

struct Inflated {
  InflateResult result = InflateResult::kNeedsMore;
  std::string output;
  std::size_t consumed = 0;  // including the bytes handed back
  std::string past_end;
  // Where the data ended: what was consumed less what was handed back.
  std::size_t end() const { return consumed - past_end.size(); }
};

// Drives an inflater through `bytes` as the member decoder does.
Inflated inflate_all(RawInflater& inflater, std::string_view bytes, Chunking chunking) {
  std::vector<std::uint8_t> piece(chunking.output_chunk);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Inflated inflated;
  for (;;) {
    std::size_t offered = std::min(chunking.input_chunk, bytes.size() - inflated.consumed);
    InflateStep step =
        inflater.inflate(data + inflated.consumed, offered, piece.data(), piece.size());
    EXPECT_LE(step.consumed, offered);
    EXPECT_LE(step.produced, piece.size());
    inflated.consumed += step.consumed;
    inflated.output.append(reinterpret_cast<const char*>(piece.data()), step.produced);
    inflated.result = step.result;
    if (step.result == InflateResult::kEnd) {
      inflated.past_end.assign(reinterpret_cast<const char*>(step.past_end), step.past_end_size);
    } else {
      EXPECT_EQ(step.past_end_size, 0u);
    }
    if (step.result != InflateResult::kNeedsMore) return inflated;
    if (step.consumed == 0 && step.produced == 0) return inflated;
  }
}

Inflated inflate_all(std::string_view bytes, Chunking chunking) {
  std::unique_ptr<RawInflater> inflater = make_raw_inflater();
  if (!inflater) {
    ADD_FAILURE() << "no inflater";
    return {};
  }
  return inflate_all(*inflater, bytes, chunking);
}

// zlib on the whole input at once: what the build's inflater is held to.
struct Reference {
  InflateResult result;
  std::string output;
  std::size_t end = 0;
  std::string message;
};

Reference zlib_reference(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) std::abort();
  // Room for whatever a damaged stream of a few kB can expand to; kept
  // between calls, as the bit flip test makes thousands of them.
  static std::vector<char> out(16 << 20);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_NO_FLUSH);
  Reference reference;
  reference.result = status == Z_STREAM_END                    ? InflateResult::kEnd
                     : status == Z_OK || status == Z_BUF_ERROR ? InflateResult::kNeedsMore
                                                               : InflateResult::kCorrupt;
  reference.output.assign(out.data(), stream.total_out);
  reference.end = stream.total_in;
  if (stream.msg) reference.message = stream.msg;
  inflateEnd(&stream);
  return reference;
}

const char* result_name(InflateResult result) {
  switch (result) {
    case InflateResult::kNeedsMore: return "needs more";
    case InflateResult::kEnd: return "end";
    case InflateResult::kCorrupt: return "corrupt";
    case InflateResult::kOutOfMemory: return "out of memory";
  }
  return "?";
}

const Chunking kChunkings[] = {{1, 1},   {1, 8192},     {7, 3},
                               {13, 64}, {SIZE_MAX, 1}, {SIZE_MAX, 1 << 20}};

TEST(RawInflater, IsTheOneThisBinaryWasLinkedWith) {
  // CTest names the inflater each test binary was linked with.
  const char* expected = std::getenv("VELLUMKITE_TEST_INFLATER");
  if (expected == nullptr) GTEST_SKIP() << "VELLUMKITE_TEST_INFLATER is not set";
  EXPECT_STREQ(raw_inflater_name(), expected);
}

TEST(RawInflater, InflatesWhateverTheChunking) {
  const std::string text = deterministic_text(100000, 5);
  // Bytes that follow the data, as a gzip trailer would.
  const std::string after = "\x11\x22\x33\x44\x55\x66\x77\x88\x1F\x8B\x08\x00";
  struct Case {
    const char* name;
    std::string payload;
    int level;
    int strategy;
  };
  const Case cases[] = {
      {"empty", "", 6, Z_DEFAULT_STRATEGY},
      {"one byte", "x", 6, Z_DEFAULT_STRATEGY},
      {"stored blocks", text, 0, Z_DEFAULT_STRATEGY},
      {"fastest", text, 1, Z_DEFAULT_STRATEGY},
      {"default", text, 6, Z_DEFAULT_STRATEGY},
      {"best", text.substr(0, 20000), 9, Z_DEFAULT_STRATEGY},
      {"fixed codes", text.substr(0, 20000), 6, Z_FIXED},
      {"Huffman only", text.substr(0, 20000), 6, Z_HUFFMAN_ONLY},
      {"run lengths", std::string(30000, 'a') + text.substr(0, 3000), 6, Z_RLE},
  };
  for (const Case& c : cases) {
    const std::string data = deflate_raw(c.payload, c.level, c.strategy);
    for (const Chunking& chunking : kChunkings) {
      // One byte in at a time is slow on 100 kB; the small cases cover it.
      if (chunking.input_chunk == 1 && c.payload.size() > 20000) continue;
      SCOPED_TRACE(std::string(c.name) + ", input chunk " + std::to_string(chunking.input_chunk) +
                   ", output chunk " + std::to_string(chunking.output_chunk));
      Inflated inflated = inflate_all(data + after, chunking);
      ASSERT_EQ(inflated.result, InflateResult::kEnd) << result_name(inflated.result);
      EXPECT_TRUE(inflated.output == c.payload);
      EXPECT_EQ(inflated.end(), data.size());
      EXPECT_EQ(inflated.past_end, after.substr(0, inflated.past_end.size()));
    }
  }
}

TEST(RawInflater, StartsAgainAfterReset) {
  const std::string first = deterministic_text(5000, 1);
  const std::string second = deterministic_text(7000, 2);
  const std::string data = deflate_raw(first, 6) + deflate_raw(second, 1);
  for (const Chunking& chunking : {Chunking{SIZE_MAX, 1 << 20}, Chunking{5, 7}}) {
    SCOPED_TRACE("input chunk " + std::to_string(chunking.input_chunk));
    std::unique_ptr<RawInflater> inflater = make_raw_inflater();
    ASSERT_TRUE(inflater);
    Inflated one = inflate_all(*inflater, data, chunking);
    ASSERT_EQ(one.result, InflateResult::kEnd);
    EXPECT_EQ(one.output, first);
    // What was handed back is where the next data begins.
    inflater->reset();
    Inflated two = inflate_all(*inflater, data.substr(one.end()), chunking);
    ASSERT_EQ(two.result, InflateResult::kEnd);
    EXPECT_EQ(two.output, second);
    EXPECT_EQ(one.end() + two.end(), data.size());
  }
}

TEST(RawInflater, ReportsDamageAsZlibDoes) {
  // A stored block is padded to a byte boundary, then LEN and its complement.
  const std::string stored_header = BitWriter().bits(1, 1).bits(0, 2).bytes();
  const std::string stored_mismatch = stored_header + std::string("\x05\x00\x00\x00", 4);
  const std::string stored_cut = stored_header + std::string(
                                                     "\x05\x00\xFA\xFF"
                                                     "ab",
                                                     6);
  // Fixed code blocks: BFINAL, then BTYPE 01.
  auto fixed_block = [] { return BitWriter().bits(1, 1).bits(1, 2); };
  // Dynamic block headers: HLIT 257, HDIST 1, four code length codes (for
  // 16, 17, 18 and 0) of the lengths given, then enough zero bits for any
  // decoder to get to the fault.
  auto dynamic_header = [](std::uint32_t l16, std::uint32_t l17, std::uint32_t l18,
                           std::uint32_t l0) {
    return BitWriter()
        .bits(1, 1)
        .bits(2, 2)
        .bits(0, 5)
        .bits(0, 5)
        .bits(0, 4)
        .bits(l16, 3)
        .bits(l17, 3)
        .bits(l18, 3)
        .bits(l0, 3);
  };
  const std::string padding(40, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    InflateResult result;
  };
  const Case cases[] = {
      {"empty input", "", InflateResult::kNeedsMore},
      {"reserved block type", "\x07", InflateResult::kCorrupt},
      {"stored length and complement disagree", stored_mismatch, InflateResult::kCorrupt},
      {"cut inside a stored block", stored_cut, InflateResult::kNeedsMore},
      {"distance before the first byte",
       fixed_block().fixed('a').fixed(257).code(1, 5).fixed(256).bytes(), InflateResult::kCorrupt},
      {"distance code 30", fixed_block().fixed('a').fixed(257).code(30, 5).fixed(256).bytes(),
       InflateResult::kCorrupt},
      {"length symbol 286", fixed_block().fixed('a').fixed(286).fixed(256).bytes() + padding,
       InflateResult::kCorrupt},
      {"fixed block without its end", fixed_block().fixed('a').fixed('b').bytes(),
       InflateResult::kNeedsMore},
      {"over-subscribed code length code", dynamic_header(1, 1, 1, 1).bytes() + padding,
       InflateResult::kCorrupt},
      // 0 and 16 get one bit each; the first length read is a repeat.
      {"repeat before any length",
       dynamic_header(1, 0, 0, 1).code(1, 1).bits(0, 2).bytes() + padding, InflateResult::kCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(zlib_reference(c.bytes).result, c.result) << "the case itself is wrong";
    for (const Chunking& chunking : {Chunking{SIZE_MAX, 8192}, Chunking{1, 8192}}) {
      Inflated inflated = inflate_all(c.bytes, chunking);
      EXPECT_EQ(inflated.result, c.result)
          << result_name(inflated.result) << ", input chunk " << chunking.input_chunk;
      // Wanting more means everything offered was taken.
      if (c.result == InflateResult::kNeedsMore) {
        EXPECT_EQ(inflated.consumed, c.bytes.size());
      }
    }
  }
}

// A dynamic block whose literal/length code gives 'a' one bit and the end
// of block two, so a third of the code space is unused.
std::string incomplete_literal_code_block() {
  BitWriter block;
  block.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(14, 4);
  // Code length code lengths in their fixed order: 18 gets one bit, 1 and 2
  // get two (codes 0, 10 and 11).
  const std::uint32_t order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (std::uint32_t symbol : order) {
    block.bits(symbol == 18 ? 1 : symbol == 1 || symbol == 2 ? 2 : 0, 3);
  }
  block.code(0, 1).bits(97 - 11, 7);                         // 97 zeros
  block.code(2, 2);                                          // 'a': 1
  block.code(0, 1).bits(138 - 11, 7).code(0, 1).bits(9, 7);  // 158 zeros
  block.code(3, 2);                                          // end of block: 2
  block.code(2, 2);                                          // distance 0: 1
  block.code(0, 1).code(0, 1).code(0, 1).code(2, 2);         // "aaa", end
  return block.bytes();
}

TEST(RawInflater, IncompleteLiteralCodeIsRefusedByZlibOnly) {
  // zlib refuses the block; ISA-L inflates it. The gzip trailer's CRC and
  // length then catch damage that happens to make such a code.
  const std::string block = incomplete_literal_code_block();
  Reference reference = zlib_reference(block);
  ASSERT_EQ(reference.result, InflateResult::kCorrupt);
  ASSERT_EQ(reference.message, "invalid literal/lengths set");
  Inflated inflated = inflate_all(block, {SIZE_MAX, 8192});
  if (std::string(raw_inflater_name()) == "isal") {
    EXPECT_EQ(inflated.result, InflateResult::kEnd) << result_name(inflated.result);
    EXPECT_EQ(inflated.output, "aaa");
  } else {
    EXPECT_EQ(inflated.result, InflateResult::kCorrupt) << result_name(inflated.result);
  }
}

TEST(RawInflater, JudgesEveryBitFlipAsZlibDoes) {
  const std::string payload = deterministic_text(3000, 9);
  for (int level : {1, 6}) {
    const std::string data = deflate_raw(payload, level);
    for (std::size_t bit = 0; bit < data.size() * 8; ++bit) {
      std::string damaged = data;
      damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
      Reference reference = zlib_reference(damaged);
      // The one known difference, pinned down by the test above.
      if (reference.message == "invalid literal/lengths set") continue;
      for (const Chunking& chunking : {Chunking{SIZE_MAX, 1 << 16}, Chunking{13, 64}}) {
        Inflated inflated = inflate_all(damaged, chunking);
        SCOPED_TRACE("level " + std::to_string(level) + ", bit " + std::to_string(bit) +
                     ", input chunk " + std::to_string(chunking.input_chunk) +
                     ", zlib: " + result_name(reference.result) + " " + reference.message);
        ASSERT_EQ(inflated.result, reference.result) << result_name(inflated.result);
        if (reference.result == InflateResult::kEnd) {
          ASSERT_TRUE(inflated.output == reference.output);
          ASSERT_EQ(inflated.end(), reference.end);
        }
      }
    }
  }
}

TEST(RawInflater, StaysWithinTheBuffersItIsGiven) {
  const std::string payload = deterministic_text(200000, 4);
  const std::string data = deflate_raw(payload, 6);
  for (std::size_t input_chunk : {std::size_t{1}, std::size_t{8}, std::size_t{100}, SIZE_MAX}) {
    SCOPED_TRACE("input chunk " + std::to_string(input_chunk));
    std::unique_ptr<RawInflater> inflater = make_raw_inflater();
    ASSERT_TRUE(inflater);
    GuardedBuffer input(std::min(input_chunk, data.size()));
    GuardedBuffer output(3 * 4096);
    std::string inflated;
    std::size_t position = 0;
    InflateStep step;
    do {
      // Each call gets its input and its output room right before a guard
      // page, with output room of changing size down to one byte.
      std::size_t offered = std::min(input_chunk, data.size() - position);
      std::uint8_t* in = input.tail(offered);
      std::memcpy(in, data.data() + position, offered);
      std::size_t room = (position * 7 + inflated.size()) % (3 * 4096) + 1;
      std::uint8_t* out = output.tail(room);
      step = inflater->inflate(in, offered, out, room);
      ASSERT_NE(step.result, InflateResult::kCorrupt);
      ASSERT_TRUE(step.consumed > 0 || step.produced > 0);
      position += step.consumed;
      inflated.append(reinterpret_cast<const char*>(out), step.produced);
    } while (step.result == InflateResult::kNeedsMore);
    EXPECT_TRUE(inflated == payload);
    EXPECT_EQ(position - step.past_end_size, data.size());
  }
}

TEST(GzipCrc32, MatchesZlibAtEveryLengthAndAlignment) {
  const std::string text = deterministic_text(70000, 11);
  std::string bytes = text;
  // Every byte value, not only the words' letters.
  for (std::size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 131);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t lengths[] = {0,   1,   2,    3,    7,    8,    15,    16,   31,
                                 32,  63,  64,   65,   127,  128,  255,   256,  257,
                                 511, 512, 1023, 1024, 4095, 4096, 65536, 69000};
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length : lengths) {
      for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(length) +
                     ", start " + std::to_string(start));
        std::uint32_t expected = start;
        if (length > 0) {
          expected = static_cast<std::uint32_t>(crc32_z(start, data + offset, length));
        }
        ASSERT_EQ(gzip_crc32(start, data + offset, length), expected);
      }
    }
  }
  // A sum continued piece by piece equals the sum of the whole.
  std::uint32_t pieces = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 997) {
    pieces = gzip_crc32(pieces, data + at, std::min<std::size_t>(997, bytes.size() - at));
  }
  EXPECT_EQ(pieces, gzip_crc32(0, data, bytes.size()));
  EXPECT_EQ(gzip_crc32(0, reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(gzip_crc32(0x89ABCDEFu, nullptr, 0), 0x89ABCDEFu);
}

}  // namespace
}  // namespace vellumkite
