#include "json/json_structural_index.hpp"

#include <cstring>

#include "text/simd_lanes.hpp"

namespace vellumkite {

namespace {

constexpr std::size_t kBlockSize = JsonStructuralIndex::kBlockSize;

// The reference every other indexer must agree with, and the one for CPUs
// without SSE2.
void index_json_blocks_plain(const char* blocks, std::size_t block_count, JsonBlockMasks* out) {
  for (std::size_t block = 0; block < block_count; ++block) {
    JsonBlockMasks masks;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      const auto c = static_cast<unsigned char>(blocks[block * kBlockSize + i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      masks.string_stops |= c == '"' || c == '\\' || c < 0x20 || c >= 0x80 ? bit : 0;
      masks.token_bytes |= c != ' ' && c != '\t' && c != '\r' ? bit : 0;
    }
    out[block] = masks;
  }
}

#if defined(VK_HAVE_SSE2_KERNELS)
// Every x86-64 CPU has SSE2, so this is the floor there.
void index_json_blocks_sse2(const char* blocks, std::size_t block_count, JsonBlockMasks* out) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  for (std::size_t block = 0; block < block_count; ++block) {
    JsonBlockMasks masks;
    std::uint64_t blanks = 0;
    for (int lane = 0; lane < 4; ++lane) {
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(blocks + block * kBlockSize + 16 * lane));
      // A byte at most 0x1F is its own unsigned minimum with 0x1F; a byte
      // >= 0x80 flags itself by its top bit.
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes);
      const __m128i stops = _mm_or_si128(
          _mm_or_si128(bytes, control),
          _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
      masks.string_stops |= text::lane_bits(stops, lane);
      blanks |= text::lane_bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, space),
                                             _mm_or_si128(_mm_cmpeq_epi8(bytes, tab),
                                                          _mm_cmpeq_epi8(bytes, carriage_return))),
                                lane);
    }
    masks.token_bytes = ~blanks;
    out[block] = masks;
  }
}
#endif

#if defined(VK_HAVE_AVX2_KERNELS)
VK_TARGET_AVX2 __m256i string_stop_lanes(__m256i bytes) {
  const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F)), bytes);
  return _mm256_or_si256(_mm256_or_si256(bytes, control),
                         _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"')),
                                         _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\'))));
}

VK_TARGET_AVX2 __m256i blank_lanes(__m256i bytes) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
                         _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')),
                                         _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'))));
}

VK_TARGET_AVX2 void index_json_blocks_avx2(const char* blocks, std::size_t block_count,
                                           JsonBlockMasks* out) {
  for (std::size_t block = 0; block < block_count; ++block) {
    const char* const p = blocks + block * kBlockSize;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    JsonBlockMasks masks;
    masks.string_stops = text::movemask_pair(string_stop_lanes(low), string_stop_lanes(high));
    masks.token_bytes = ~text::movemask_pair(blank_lanes(low), blank_lanes(high));
    out[block] = masks;
  }
}

#endif

JsonBlockIndexer widest_json_indexer() {
  static const JsonBlockIndexer indexer = [] {
    const std::vector<JsonBlockIndexer> runnable = runnable_json_block_indexers();
    return runnable.back();
  }();
  return indexer;
}

}  // namespace

std::vector<JsonBlockIndexer> runnable_json_block_indexers() {
  std::vector<JsonBlockIndexer> indexers{index_json_blocks_plain};
#if defined(VK_HAVE_SSE2_KERNELS)
  indexers.push_back(index_json_blocks_sse2);
#endif
#if defined(VK_HAVE_AVX2_KERNELS)
  if (text::cpu_runs_avx2()) indexers.push_back(index_json_blocks_avx2);
#endif
  return indexers;
}

void JsonStructuralIndex::build(std::string_view window) {
  const std::size_t full_blocks = window.size() / kBlockSize;
  const std::size_t tail = window.size() % kBlockSize;
  // One block more than the window's, so that a last block of padding
  // stops every scan even when the window ends at a block's end.
  if (blocks_.size() < full_blocks + 1) blocks_.resize(full_blocks + 1);
  const JsonBlockIndexer indexer = widest_json_indexer();
  indexer(window.data(), full_blocks, blocks_.data());
  // The last short block is read from a copy padded with NULs, which are
  // control characters and no whitespace: stops of both kinds.
  char padded[kBlockSize] = {};
  if (tail != 0) std::memcpy(padded, window.data() + full_blocks * kBlockSize, tail);
  indexer(padded, 1, blocks_.data() + full_blocks);
  size_ = window.size();
}

}  // namespace vellumkite
