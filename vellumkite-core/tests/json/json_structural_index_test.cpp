#include "json/json_structural_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vellumkite {
namespace {

bool is_string_stop(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }
bool is_token_byte(unsigned char c) { return c != ' ' && c != '\t' && c != '\r'; }

// Random windows over every byte class the masks tell apart, of lengths
// around the block size and its multiples, so that short tails and full
// blocks are both met; one in four is all blanks or all plain text, so that
// scans must cross whole blocks to the window's end.
std::vector<std::string> sample_windows() {
  const char alphabet[] = {'a', '1',  '{',  ':',    ' ',    '\t',   '\r',  '\n',
                           '"', '\\', '\0', '\x1F', '\x7F', '\x80', '\xFF'};
  std::mt19937 random(17);
  std::vector<std::string> windows;
  for (std::size_t length = 0; length <= 260; ++length) {
    for (int trial = 0; trial < 4; ++trial) {
      std::string window(length, trial == 0 ? ' ' : 'a');
      if (trial >= 2) {
        for (char& c : window) c = alphabet[random() % sizeof alphabet];
      }
      windows.push_back(window);
    }
  }
  return windows;
}

// Every offset a scan from each start finds, against a byte loop.
TEST(JsonStructuralIndex, FindsTheNextStopOfEachKindFromEveryOffset) {
  JsonStructuralIndex index;
  for (const std::string& window : sample_windows()) {
    SCOPED_TRACE(::testing::Message() << "length " << window.size());
    index.build(window);
    for (std::size_t begin = 0; begin <= window.size(); ++begin) {
      std::size_t string_stop = begin;
      while (string_stop < window.size() &&
             !is_string_stop(static_cast<unsigned char>(window[string_stop]))) {
        ++string_stop;
      }
      std::size_t token_byte = begin;
      while (token_byte < window.size() &&
             !is_token_byte(static_cast<unsigned char>(window[token_byte]))) {
        ++token_byte;
      }
      ASSERT_EQ(index.next_string_stop(begin), string_stop) << "from " << begin;
      ASSERT_EQ(index.next_token_byte(begin), token_byte) << "from " << begin;
    }
  }
}

// A smaller window after a larger one sees none of the larger one's masks.
TEST(JsonStructuralIndex, ForgetsTheLargerWindowBeforeIt) {
  JsonStructuralIndex index;
  index.build(std::string(300, '"'));
  index.build(std::string(70, 'a'));
  EXPECT_EQ(index.next_string_stop(0), 70u);
  EXPECT_EQ(index.next_token_byte(69), 69u);
  index.build(std::string(128, ' '));
  EXPECT_EQ(index.next_token_byte(0), 128u);
}

// Each indexer this CPU runs, fed the same blocks, writes what the plain one
// writes; build() itself uses only the widest.
TEST(JsonStructuralIndex, EveryIndexerAgreesWithThePlainOne) {
  const std::vector<JsonBlockIndexer> indexers = runnable_json_block_indexers();
  ASSERT_GE(indexers.size(), 1u);
  const auto run = [](JsonBlockIndexer indexer, const std::string& blocks) {
    std::vector<JsonBlockMasks> masks(blocks.size() / 64);
    indexer(blocks.data(), masks.size(), masks.data());
    std::vector<std::uint64_t> bits;
    for (const JsonBlockMasks& block : masks) {
      bits.push_back(block.string_stops);
      bits.push_back(block.token_bytes);
    }
    return bits;
  };
  // Every byte value at every place of a block.
  std::string all_bytes;
  for (int shift = 0; shift < 64; ++shift) {
    for (int c = 0; c < 256; ++c) all_bytes.push_back(static_cast<char>((c + shift) % 256));
  }
  std::vector<std::string> inputs = sample_windows();
  inputs.push_back(all_bytes);
  for (const std::string& window : inputs) {
    const std::string blocks = window.substr(0, window.size() / 64 * 64);
    const std::vector<std::uint64_t> plain = run(indexers.front(), blocks);
    for (std::size_t i = 1; i < indexers.size(); ++i) {
      ASSERT_EQ(run(indexers[i], blocks), plain) << "indexer " << i;
    }
  }
}

}  // namespace
}  // namespace vellumkite
