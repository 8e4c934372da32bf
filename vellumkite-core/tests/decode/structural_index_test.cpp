/*
 * Checks the index of line feeds, delimiters and special bytes against byte-by-byte scans of the
 * same window. Pseudo-random windows of 0 to 260 bytes feed both the public queries and the
 * separate block indexers. After build(), line feeds are read as a list of offsets, while
 * delimiters and special bytes are asked for by half-open range. The block indexers are run
 * directly on whole 64-byte blocks, so that each one is compared and not just the one build()
 * picks.
 */
#include "decode/structural_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vellumkite {
namespace {

// The reference answer, one byte at a time. The cast matters where char is signed: 0x80 would
// otherwise be negative and fail a test for c >= 0x80.
std::vector<std::uint32_t> offsets_of(std::string_view window, bool (*wanted)(unsigned char)) {
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < window.size(); ++i) {
    if (wanted(static_cast<unsigned char>(window[i]))) offsets.push_back(i);
  }
  return offsets;
}

std::vector<std::uint32_t> as_vector(Offsets offsets) {
  return std::vector<std::uint32_t>(offsets.data, offsets.data + offsets.size);
}

bool is_special(unsigned char c) { return c == '\r' || c == '"' || c >= 0x80; }

// Random windows over every byte class, of lengths around the block size and
// its multiples, so that short tails and full blocks are both met.
std::vector<std::string> sample_windows() {
  // 0x7F and 0x80 stand on either side of the limit for special bytes. The array is no string, so
  // sizeof counts exactly its 12 entries, the zero byte included.
  const char alphabet[] = {'a', '1', ',', ';', '\t', '\n', '"', '\r', '\x80', '\xFF', '\0', '\x7F'};
  std::mt19937 random(11);
  std::vector<std::string> windows;
  for (std::size_t length = 0; length <= 260; ++length) {
    for (int trial = 0; trial < 4; ++trial) {
      std::string window(length, 'a');
      for (char& c : window) c = alphabet[random() % sizeof alphabet];
      windows.push_back(window);
    }
  }
  return windows;
}

// The delimiters of [begin, end) as next_delimiter walks them.
std::vector<std::uint32_t> walk_delimiters(const StructuralIndex& index, std::size_t begin,
                                           std::size_t end) {
  std::vector<std::uint32_t> found;
  // next_delimiter returns end when nothing is left. For ",a," over [0, 3) the walk finds 0 and 2,
  // then asks about the empty range [3, 3), which must also give 3 for the loop to stop.
  for (std::size_t at = index.next_delimiter(begin, end); at != end;
       at = index.next_delimiter(at + 1, end)) {
    found.push_back(static_cast<std::uint32_t>(at));
  }
  return found;
}

TEST(StructuralIndex, FindsLineFeedsDelimitersAndSpecialBytes) {
  StructuralIndex index;
  for (char delimiter : {',', ';', '\t'}) {
    for (const std::string& window : sample_windows()) {
      SCOPED_TRACE(::testing::Message()
                   << "length " << window.size() << " delimiter " << static_cast<int>(delimiter));
      index.build(window, delimiter);
      EXPECT_EQ(as_vector(index.line_feeds()),
                offsets_of(window, [](unsigned char c) { return c == '\n'; }));
      // Every range of the shorter windows, a sample of the longer ones.
      const std::size_t step = window.size() > 70 ? 7 : 1;
      for (std::size_t begin = 0; begin <= window.size(); begin += step) {
        for (std::size_t end = begin; end <= window.size(); ++end) {
          bool special = false;
          std::vector<std::uint32_t> delimiters;
          for (std::size_t i = begin; i < end; ++i) {
            special |= is_special(static_cast<unsigned char>(window[i]));
            if (window[i] == delimiter) delimiters.push_back(i);
          }
          ASSERT_EQ(index.has_special_byte(begin, end), special) << begin << ".." << end;
          if (begin < end) {
            ASSERT_EQ(walk_delimiters(index, begin, end), delimiters) << begin << ".." << end;
          }
        }
      }
    }
  }
}

// A reader that cuts its own fields asks for no delimiter mask; the rest of
// the index is as with one.
TEST(StructuralIndex, WithoutADelimiterFindsLineFeedsAndSpecialBytes) {
  StructuralIndex index;
  for (const std::string& window : sample_windows()) {
    SCOPED_TRACE(::testing::Message() << "length " << window.size());
    index.build(window, std::nullopt);
    EXPECT_EQ(as_vector(index.line_feeds()),
              offsets_of(window, [](unsigned char c) { return c == '\n'; }));
    for (std::size_t begin = 0; begin <= window.size(); ++begin) {
      // Three ends per start: an empty range, a single byte and the rest of the window. The min
      // keeps the single-byte range inside the window when begin is already its end.
      for (std::size_t end : {begin, std::min(begin + 1, window.size()), window.size()}) {
        const bool special = std::any_of(window.begin() + begin, window.begin() + end,
                                         [](char c) { return is_special(c); });
        ASSERT_EQ(index.has_special_byte(begin, end), special) << begin << ".." << end;
      }
    }
  }
}

// Each indexer this CPU runs, fed the same blocks, writes what the plain one
// writes, and one that does not mark delimiters writes no delimiter mask;
// build() itself uses only the widest.
TEST(StructuralIndex, EveryIndexerAgreesWithThePlainOne) {
  struct Written {
    std::vector<std::uint32_t> line_feeds;
    std::vector<std::uint64_t> delimiters, specials;
    bool operator==(const Written& other) const {
      return line_feeds == other.line_feeds && delimiters == other.delimiters &&
             specials == other.specials;
    }
  };
  const auto run = [](BlockIndexer indexer, const std::string& blocks, char delimiter) {
    const std::size_t block_count = blocks.size() / 64;
    // An indexer writes through bare pointers, so the room must be there first: one line feed slot
    // per byte, for blocks made of nothing else. The list is cut to the reported count afterwards,
    // so that unused slots do not enter the comparison.
    Written written{std::vector<std::uint32_t>(blocks.size()),
                    std::vector<std::uint64_t>(block_count),
                    std::vector<std::uint64_t>(block_count)};
    IndexOutput out{written.line_feeds.data(), 0, written.delimiters.data(),
                    written.specials.data()};
    indexer(blocks.data(), block_count, 0, delimiter, out);
    written.line_feeds.resize(out.line_feed_count);
    return written;
  };
  const std::vector<BlockIndexer> marking = runnable_block_indexers(true);
  const std::vector<BlockIndexer> not_marking = runnable_block_indexers(false);
  ASSERT_GE(marking.size(), 1u);
  // Both lists are walked with one index below, which needs equal lengths.
  ASSERT_EQ(not_marking.size(), marking.size());
  for (const std::string& window : sample_windows()) {
    // Drops the tail that fills no block: 130 bytes become 128. Windows under 64 bytes give zero
    // blocks, for which nothing may be written.
    const std::string blocks = window.substr(0, window.size() / 64 * 64);
    for (char delimiter : {',', '\t'}) {
      const Written plain = run(marking.front(), blocks, delimiter);
      // The masks in run() start as zeros, so an indexer that leaves delimiters alone must match
      // the plain result with that mask cleared and the rest unchanged.
      Written unmarked = plain;
      std::fill(unmarked.delimiters.begin(), unmarked.delimiters.end(), 0);
      for (std::size_t i = 0; i < marking.size(); ++i) {
        ASSERT_EQ(run(marking[i], blocks, delimiter), plain) << "indexer " << i;
        ASSERT_EQ(run(not_marking[i], blocks, delimiter), unmarked) << "indexer " << i;
      }
    }
  }
}

TEST(StructuralIndex, ReusesItsMemoryForSmallerWindows) {
  StructuralIndex index;
  index.build(std::string(1000, '\n'), ',');
  EXPECT_EQ(index.line_feeds().size, 1000u);
  // Four bytes after a thousand line feeds: an offset or mask bit left over from the larger window
  // would show up in the checks that follow.
  index.build("a\nb,", ',');
  EXPECT_EQ(as_vector(index.line_feeds()), std::vector<std::uint32_t>{1});
  EXPECT_EQ(walk_delimiters(index, 0, 4), std::vector<std::uint32_t>{3});
  EXPECT_FALSE(index.has_special_byte(0, 4));
}

}  // namespace
}  // namespace vellumkite
