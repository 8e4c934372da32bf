#include "components/distinct_texts.hpp"

namespace vellumkite::r {

namespace detail {

// djb2 over the bytes taken as signed chars, as R's string table does; only
// the order of our calls depends on it, never a result.
std::uint32_t r_string_hash(const char* bytes, std::size_t length) {
  std::uint32_t hash = 5381;
  for (std::size_t i = 0; i < length; ++i) {
    hash = hash * 33 +
           static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(bytes[i])));
  }
  return hash;
}

}  // namespace detail

std::vector<std::uint32_t> DistinctTexts::take_bucket_order() {
  std::size_t count = size();
  // R's table has a power-of-two number of buckets, enough for what it
  // holds; sorting on a few more low bits than our own count needs keeps
  // the walk forward for any table up to four times larger.
  unsigned bits = 16;
  while (bits < 30 && (std::size_t{1} << (bits - 2)) < count) ++bits;
  unsigned low_bits = bits / 2;
  unsigned high_bits = bits - low_bits;
  std::vector<std::uint32_t> order(count);
  std::vector<std::uint32_t> sorted(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  // Two passes of a stable counting sort, low half then high half.
  for (unsigned pass = 0; pass < 2; ++pass) {
    unsigned shift = pass == 0 ? 0 : low_bits;
    unsigned width = pass == 0 ? low_bits : high_bits;
    std::uint32_t digit_mask = (std::uint32_t{1} << width) - 1;
    std::vector<std::size_t> starts((std::size_t{1} << width) + 1, 0);
    for (std::uint32_t d : order) ++starts[((r_hash_[d] >> shift) & digit_mask) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    for (std::uint32_t d : order) sorted[starts[(r_hash_[d] >> shift) & digit_mask]++] = d;
    order.swap(sorted);
  }
  r_hash_ = std::vector<std::uint32_t>();
  return order;
}

}  // namespace vellumkite::r
