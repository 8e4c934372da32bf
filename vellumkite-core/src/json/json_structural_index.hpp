// Where a stream buffer of JSON text has the bytes the reader must stop at,
// found in one pass of 64-byte blocks: in strings, the quotes, backslashes,
// control characters and non-ASCII bytes; between tokens, every byte but
// space, tab and carriage return (line feeds are counted, so they stop the
// skip too). String bodies and whitespace are then skipped a mask at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellumkite {

// The masks of one 64-byte block: bit i stands for byte i.
struct JsonBlockMasks {
  std::uint64_t string_stops = 0;  // '"', '\\', bytes < 0x20, bytes >= 0x80
  std::uint64_t token_bytes = 0;   // all but ' ', '\t' and '\r'
};

/// Indexes `block_count` blocks of 64 bytes from `blocks`, writing one
/// JsonBlockMasks per block to `out`.
using JsonBlockIndexer = void (*)(const char* blocks, std::size_t block_count, JsonBlockMasks* out);

class JsonStructuralIndex {
 public:
  /// Indexes `window`, replacing what was indexed before. Past its end every
  /// byte counts as a stop of both kinds.
  void build(std::string_view window);

  /// The offset of the first string stop at or after `begin`, or the
  /// window's size when there is none.
  std::size_t next_string_stop(std::size_t begin) const {
    return next_bit(&JsonBlockMasks::string_stops, begin);
  }
  /// The offset of the first token byte (or line feed) at or after `begin`,
  /// or the window's size.
  std::size_t next_token_byte(std::size_t begin) const {
    return next_bit(&JsonBlockMasks::token_bytes, begin);
  }

  static constexpr std::size_t kBlockSize = 64;

 private:
  std::size_t next_bit(std::uint64_t JsonBlockMasks::*mask, std::size_t begin) const {
    if (begin >= size_) return size_;
    std::size_t block = begin / kBlockSize;
    std::uint64_t bits = blocks_[block].*mask & (~std::uint64_t{0} << (begin % kBlockSize));
    // The padding of the last block stops both scans, so this loop ends
    // within the window's blocks.
    while (bits == 0) bits = blocks_[++block].*mask;
    const std::size_t found = block * kBlockSize + static_cast<std::size_t>(__builtin_ctzll(bits));
    return found < size_ ? found : size_;
  }

  // Sized to the largest window yet plus one block, never shrunk.
  std::vector<JsonBlockMasks> blocks_;
  std::size_t size_ = 0;
};

/// Every indexer this build holds that the running CPU can execute, the
/// plain one first and the one build() uses last; tests hold each to the
/// plain one.
std::vector<JsonBlockIndexer> runnable_json_block_indexers();

}  // namespace vellumkite
