// Where the structure of a whole buffer of delimited text lies, found in one
// pass of 64-byte blocks: the line feeds, a mask of the delimiters (for a
// reader that has one), and a mask of the bytes the record checks must look
// at (carriage return, double quote, non-ASCII). Records are then cut at the
// line feeds, checked only where a mask says so, and text fields cut at the
// delimiter bits, without reading their bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumkite {

// Offsets into the indexed window, in increasing order.
struct Offsets {
  const std::uint32_t* data = nullptr;
  std::size_t size = 0;
  std::uint32_t operator[](std::size_t i) const { return data[i]; }
};

// The masks of one 64-byte block: bit i stands for byte i.
struct BlockMasks {
  std::uint64_t line_feeds = 0;
  std::uint64_t delimiters = 0;
  std::uint64_t specials = 0;  // carriage returns, double quotes, bytes >= 0x80
};

// What a pass writes: the line feeds' offsets (room for the window's size),
// and one mask of each other kind per block; no delimiter masks from an
// indexer that does not mark delimiters.
struct IndexOutput {
  std::uint32_t* line_feeds;
  std::size_t line_feed_count;
  std::uint64_t* delimiters;
  std::uint64_t* specials;
};

class StructuralIndex {
 public:
  /// Indexes `window`, replacing what was indexed before. Offsets are from
  /// window.data() and fit 32 bits: windows are stream buffers. Without a
  /// `delimiter` no delimiter mask is made, and next_delimiter is not to be
  /// asked.
  void build(std::string_view window, std::optional<char> delimiter);

  /// The line feeds.
  Offsets line_feeds() const { return {line_feeds_.data(), line_feed_count_}; }

  /// The offset of the first delimiter in [begin, end), or `end`.
  std::size_t next_delimiter(std::size_t begin, std::size_t end) const {
    if (begin >= end) return end;
    std::size_t block = begin / kBlockSize;
    std::uint64_t bits = delimiter_blocks_[block] & (~std::uint64_t{0} << (begin % kBlockSize));
    while (bits == 0) {
      if (++block * kBlockSize >= end) return end;
      bits = delimiter_blocks_[block];
    }
    const std::size_t found = block * kBlockSize + static_cast<std::size_t>(__builtin_ctzll(bits));
    return found < end ? found : end;
  }

  /// Whether [begin, end) holds a carriage return, a double quote or a byte
  /// of 0x80 or above.
  bool has_special_byte(std::size_t begin, std::size_t end) const;

  static constexpr std::size_t kBlockSize = 64;

 private:
  // Sized to the largest window yet and never shrunk, so that a pass only
  // writes them; the count says how much is current.
  std::vector<std::uint32_t> line_feeds_;
  std::vector<std::uint64_t> delimiter_blocks_;
  std::vector<std::uint64_t> special_blocks_;
  std::size_t line_feed_count_ = 0;
};

/// Indexes `block_count` blocks of 64 bytes from `blocks`, which lie at
/// `first_offset` (a multiple of 64) in the window, appending to `out`.
/// An indexer that does not mark delimiters ignores `delimiter`.
using BlockIndexer = void (*)(const char* blocks, std::size_t block_count,
                              std::uint32_t first_offset, char delimiter, IndexOutput& out);

/// Every indexer this build holds that the running CPU can execute, marking
/// delimiters or not, the plain one first and the one build() uses last;
/// tests hold each to the plain one.
std::vector<BlockIndexer> runnable_block_indexers(bool marks_delimiters);

}  // namespace vellumkite
