/*
 * Scans a window in 64-byte blocks and writes the line feeds as a list of offsets, and the
 * delimiters and special bytes as one mask per block. The plain, SSE2 and AVX2 indexers differ
 * only in how they find a block's masks; record_block does the writing for all of them. build()
 * sizes the arrays, runs the last indexer the CPU can execute over the full blocks, then over a
 * padded copy of the tail, and finally publishes the line feed count. Later queries read the masks
 * and not the window.
 */
#include "decode/structural_index.hpp"

#include <cstring>

#include "text/simd_lanes.hpp"

namespace vellumkite {

namespace {

constexpr std::size_t kBlockSize = StructuralIndex::kBlockSize;

// Line feeds are few per block, most often none or one.
template <bool kMarksDelimiters>
__attribute__((always_inline)) inline void record_block(const BlockMasks& masks,
                                                        std::uint32_t offset, IndexOutput& out) {
  // `bits &= bits - 1` clears the lowest set bit, so offsets come out in increasing order. A mask
  // with bits 2 and 4 set in the block at offset 128 appends 130 and 132.
  for (std::uint64_t bits = masks.line_feeds; bits != 0; bits &= bits - 1) {
    out.line_feeds[out.line_feed_count++] =
        offset + static_cast<std::uint32_t>(__builtin_ctzll(bits));
  }
  // The guard is needed for more than speed: build() does not size the delimiter array when there
  // is no delimiter, so a write here could fall outside it.
  if (kMarksDelimiters) out.delimiters[offset / kBlockSize] = masks.delimiters;
  out.specials[offset / kBlockSize] = masks.specials;
}

// The reference every other indexer must agree with, and the one for CPUs
// without SSE2.
template <bool kMarksDelimiters>
void index_blocks_plain(const char* blocks, std::size_t block_count, std::uint32_t first_offset,
                        char delimiter, IndexOutput& out) {
  for (std::size_t block = 0; block < block_count; ++block) {
    BlockMasks masks;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      // Unsigned, because where char is signed a byte of 0x80 or above would be negative and fail
      // the `>= 0x80` test below. The delimiter is cast the same way so that the two compare
      // equal.
      const auto c = static_cast<unsigned char>(blocks[block * kBlockSize + i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      masks.line_feeds |= c == '\n' ? bit : 0;
      if (kMarksDelimiters)
        masks.delimiters |= c == static_cast<unsigned char>(delimiter) ? bit : 0;
      masks.specials |= c == '\r' || c == '"' || c >= 0x80 ? bit : 0;
    }
    record_block<kMarksDelimiters>(
        masks, first_offset + static_cast<std::uint32_t>(block * kBlockSize), out);
  }
}

#if defined(VK_HAVE_SSE2_KERNELS)
// Every x86-64 CPU has SSE2, so this is the floor there.
template <bool kMarksDelimiters>
void index_blocks_sse2(const char* blocks, std::size_t block_count, std::uint32_t first_offset,
                       char delimiter, IndexOutput& out) {
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  for (std::size_t block = 0; block < block_count; ++block) {
    BlockMasks masks;
    for (int lane = 0; lane < 4; ++lane) {
      // Four lanes of 16 bytes make up one block. The load is the unaligned kind because a window
      // may start at any address.
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(blocks + block * kBlockSize + 16 * lane));
      masks.line_feeds |= text::lane_bits(_mm_cmpeq_epi8(bytes, line_feed), lane);
      if (kMarksDelimiters) {
        masks.delimiters |= text::lane_bits(_mm_cmpeq_epi8(bytes, delimiters), lane);
      }
      // The movemask of the bytes themselves is their high bits.
      const __m128i specials = _mm_or_si128(
          bytes,
          _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, carriage_return)));
      masks.specials |= text::lane_bits(specials, lane);
    }
    record_block<kMarksDelimiters>(
        masks, first_offset + static_cast<std::uint32_t>(block * kBlockSize), out);
  }
}
#endif

#if defined(VK_HAVE_AVX2_KERNELS)
// Carriage returns, quotes, and (by their own top bit) bytes >= 0x80.
VK_TARGET_AVX2 __m256i special_lanes(__m256i bytes) {
  // Each comparison gives 0xFF or 0 per byte, so the OR sets the top bit for a match and otherwise
  // keeps the byte's own. The lower bits are leftovers that a movemask ignores.
  return _mm256_or_si256(bytes, _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"')),
                                                _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'))));
}

// May run only on a CPU with AVX2; runnable_indexers checks for that before it offers this
// function.
template <bool kMarksDelimiters>
VK_TARGET_AVX2 void index_blocks_avx2(const char* blocks, std::size_t block_count,
                                      std::uint32_t first_offset, char delimiter,
                                      IndexOutput& out) {
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i delimiters = _mm256_set1_epi8(delimiter);
  for (std::size_t block = 0; block < block_count; ++block) {
    const char* const p = blocks + block * kBlockSize;
    // The two 32-byte halves stand for bits 0 to 31 and 32 to 63 of each mask, so `low` must come
    // first in each pair.
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    BlockMasks masks;
    masks.line_feeds =
        text::movemask_pair(_mm256_cmpeq_epi8(low, line_feed), _mm256_cmpeq_epi8(high, line_feed));
    if (kMarksDelimiters) {
      masks.delimiters = text::movemask_pair(_mm256_cmpeq_epi8(low, delimiters),
                                             _mm256_cmpeq_epi8(high, delimiters));
    }
    masks.specials = text::movemask_pair(special_lanes(low), special_lanes(high));
    record_block<kMarksDelimiters>(
        masks, first_offset + static_cast<std::uint32_t>(block * kBlockSize), out);
  }
}

#endif

// The CPU is asked once: both statics are set on the first call, and later calls only choose
// between two pointers. back() is the widest because runnable_indexers adds them in rising order
// of width.
BlockIndexer widest_indexer(bool marks_delimiters) {
  static const BlockIndexer marking = runnable_block_indexers(true).back();
  static const BlockIndexer not_marking = runnable_block_indexers(false).back();
  return marks_delimiters ? marking : not_marking;
}

template <bool kMarksDelimiters>
std::vector<BlockIndexer> runnable_indexers() {
  // Starting with the plain indexer keeps the list from ever being empty, which back() in
  // widest_indexer relies on. A wider indexer has to be added after the narrower ones to be
  // chosen.
  std::vector<BlockIndexer> indexers{index_blocks_plain<kMarksDelimiters>};
#if defined(VK_HAVE_SSE2_KERNELS)
  indexers.push_back(index_blocks_sse2<kMarksDelimiters>);
#endif
#if defined(VK_HAVE_AVX2_KERNELS)
  if (text::cpu_runs_avx2()) indexers.push_back(index_blocks_avx2<kMarksDelimiters>);
#endif
  return indexers;
}

}  // namespace

std::vector<BlockIndexer> runnable_block_indexers(bool marks_delimiters) {
  return marks_delimiters ? runnable_indexers<true>() : runnable_indexers<false>();
}

// A window of 150 bytes has 2 full blocks and a tail of 22 bytes, so 3 masks of each kind are
// written and the tail is indexed at offset 128.
void StructuralIndex::build(std::string_view window, std::optional<char> delimiter) {
  const std::size_t full_blocks = window.size() / kBlockSize;
  const std::size_t tail = window.size() % kBlockSize;
  const std::size_t block_count = full_blocks + (tail != 0);
  // Room for the worst case, a window of nothing but line feeds, since record_block does not check
  // bounds. The zeros that pad the tail are not line feeds and add no entries.
  if (line_feeds_.size() < window.size()) line_feeds_.resize(window.size());
  if (special_blocks_.size() < block_count) special_blocks_.resize(block_count);
  if (delimiter && delimiter_blocks_.size() < block_count) delimiter_blocks_.resize(block_count);
  // Taken after the resizes, which may move the arrays. The same `out` serves both indexer calls,
  // so the tail's line feeds follow those of the full blocks.
  IndexOutput out{line_feeds_.data(), 0, delimiter_blocks_.data(), special_blocks_.data()};
  const BlockIndexer indexer = widest_indexer(delimiter.has_value());
  const char delimiter_byte = delimiter.value_or('\0');
  indexer(window.data(), full_blocks, 0, delimiter_byte, out);
  // `tail` is 1 to 63 here, which keeps the shift that clears the padding's bits below the word's
  // width. With a tail of 22, bits 0 to 21 are kept.
  if (tail != 0) {
    // The last short block is read from a copy padded with zeros.
    char padded[kBlockSize] = {};
    // The indexers read whole blocks, so running them on the tail in place would read past the
    // window's end.
    std::memcpy(padded, window.data() + full_blocks * kBlockSize, tail);
    indexer(padded, 1, static_cast<std::uint32_t>(full_blocks * kBlockSize), delimiter_byte, out);
    // Only a NUL delimiter matches the padding; take it out again.
    if (delimiter) delimiter_blocks_[full_blocks] &= ~(~std::uint64_t{0} << tail);
  }
  // Entries beyond this count may be left from a larger window, so readers must go by the count
  // and not by the vector's size.
  line_feed_count_ = out.line_feed_count;
}

bool StructuralIndex::has_special_byte(std::size_t begin, std::size_t end) const {
  // Also keeps `end - 1` below from wrapping round when `end` is 0.
  if (begin >= end) return false;
  const std::size_t first = begin / kBlockSize;
  // Taken from the last byte and not from `end`: for an `end` of 128 this is block 1, while block
  // 2 may not exist.
  const std::size_t last = (end - 1) / kBlockSize;
  // Bits from `begin` in the first block, bits below `end` in the last.
  const std::uint64_t from_begin = ~std::uint64_t{0} << (begin % kBlockSize);
  // For an `end` of 70 the last byte is bit 5 of its block, so the shift is 58 and bits 0 to 5
  // remain. The shift stays within 0 to 63, even for an `end` on a block boundary, where it is 0
  // and keeps the whole block.
  const std::uint64_t before_end = ~std::uint64_t{0} >> (kBlockSize - 1 - (end - 1) % kBlockSize);
  // Within one block both limits must hold at once: [10, 20) keeps bits 10 to 19.
  if (first == last) return (special_blocks_[first] & from_begin & before_end) != 0;
  std::uint64_t specials = special_blocks_[first] & from_begin;
  // Blocks strictly between the first and the last lie wholly inside the range and need no
  // trimming.
  for (std::size_t block = first + 1; block < last; ++block) specials |= special_blocks_[block];
  return (specials | (special_blocks_[last] & before_end)) != 0;
}

}  // namespace vellumkite
