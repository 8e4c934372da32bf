#include "decode/record_scan.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumkite {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Nonzero when some byte of `word` equals `byte` (exact, no false positives).
std::uint64_t has_byte(std::uint64_t word, unsigned char byte) {
  std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighBits;
}

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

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

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) second_min = 0xA0;  // overlong
      if (lead == 0xED) second_max = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) second_min = 0x90;  // overlong
      if (lead == 0xF4) second_max = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < second_min || p[1] > second_max) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (!is_continuation(p[i])) return false;
    }
    p += length;
  }
  return true;
}

}  // namespace vellumkite
