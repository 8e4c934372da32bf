#include "decode/record_scan.hpp"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/byte_search.hpp"

namespace vellumkite {

using text::has_byte;
using text::kHighBits;
using text::load_word;

RecordScan scan_record(std::string_view record) {
  const char* p = record.data();
  const char* const end = p + record.size();
  std::uint64_t carriage_returns = 0;
  std::uint64_t quotes = 0;
  std::uint64_t high_bits = 0;
  // This runs on every record read outside the structural index and every
  // one it flags, so it takes sixteen bytes at a time where the target has
  // SSE2 (every x86-64), and eight elsewhere. The flags only
  // accumulate, so a short tail is covered by one last overlapping block.
#if defined(__SSE2__)
  if (record.size() >= 16) {
    __m128i carriage_return_lanes = _mm_setzero_si128();
    __m128i quote_lanes = _mm_setzero_si128();
    __m128i high_lanes = _mm_setzero_si128();
    const auto scan_block = [&](const char* block) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
      carriage_return_lanes =
          _mm_or_si128(carriage_return_lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
      quote_lanes = _mm_or_si128(quote_lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
      high_lanes = _mm_or_si128(high_lanes, bytes);
    };
    for (; end - p >= 16; p += 16) scan_block(p);
    if (p != end) scan_block(end - 16);
    return RecordScan{_mm_movemask_epi8(carriage_return_lanes) != 0,
                      _mm_movemask_epi8(quote_lanes) != 0, _mm_movemask_epi8(high_lanes) != 0};
  }
#endif
  if (record.size() >= 8) {
    const auto scan_word = [&](const char* at) {
      std::uint64_t word = load_word(at);
      carriage_returns |= has_byte(word, '\r');
      quotes |= has_byte(word, '"');
      high_bits |= word & kHighBits;
    };
    for (; end - p >= 8; p += 8) scan_word(p);
    if (p != end) scan_word(end - 8);
    return RecordScan{carriage_returns != 0, quotes != 0, high_bits != 0};
  }
  RecordScan scan;
  for (; p != end; ++p) {
    scan.has_carriage_return |= *p == '\r';
    scan.has_quote |= *p == '"';
    scan.has_non_ascii |= static_cast<unsigned char>(*p) >= 0x80;
  }
  return scan;
}

}  // namespace vellumkite
