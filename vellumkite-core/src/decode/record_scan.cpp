#include "record_scan.hpp"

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

// The record of a line of `size` bytes with its line feed at the end.
std::string_view record_of_line(const char* line, std::size_t size) {
  std::size_t length = size - 1;
  if (length != 0 && line[length - 1] == '\r') --length;
  return std::string_view(line, length);
}

}  // namespace

RecordScan scan_record(std::string_view record) {
  const char* p = record.data();
  const char* const end = p + record.size();
  std::uint64_t carriage_returns = 0;
  std::uint64_t quotes = 0;
  std::uint64_t high_bits = 0;
  // This runs on every record, so it takes sixteen bytes at a time where the
  // target has SSE2 (every x86-64), and eight elsewhere. The flags only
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

LineScan scan_line(std::string_view window) {
  const char* const begin = window.data();
  const char* const end = begin + window.size();
  LineScan line;
#if defined(__SSE2__)
  // Every data record passes here, so the line feed is found in the same
  // blocks that are scanned; scan_record's own pass would read them again.
  if (window.size() >= 16) {
    __m128i carriage_return_lanes = _mm_setzero_si128();
    __m128i quote_lanes = _mm_setzero_si128();
    __m128i high_lanes = _mm_setzero_si128();
    for (const char* p = begin;; p += 16) {
      // A last short block overlaps bytes already seen, which hold no line
      // feed and may be scanned twice.
      const char* const block = end - p >= 16 ? p : end - 16;
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
      const __m128i carriage_returns = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
      const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
      const auto line_feeds =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
      if (line_feeds == 0) {
        carriage_return_lanes = _mm_or_si128(carriage_return_lanes, carriage_returns);
        quote_lanes = _mm_or_si128(quote_lanes, quotes);
        high_lanes = _mm_or_si128(high_lanes, bytes);
        if (block + 16 == end) return line;
        continue;
      }
      const char* const line_feed = block + __builtin_ctz(line_feeds);
      line.complete = true;
      line.size = static_cast<std::size_t>(line_feed - begin) + 1;
      line.record = record_of_line(begin, line.size);
      const char* const record_end = begin + line.record.size();
      // The CR of a CR LF ended an earlier block and was counted as a bare
      // one there; rare enough to scan the record again.
      if (record_end < p) {
        line.scan = scan_record(line.record);
        return line;
      }
      // Lanes of this block that belong to the record.
      const unsigned inside = (1u << (record_end - block)) - 1;
      line.scan.has_carriage_return = (_mm_movemask_epi8(carriage_return_lanes) |
                                       (_mm_movemask_epi8(carriage_returns) & inside)) != 0;
      line.scan.has_quote =
          (_mm_movemask_epi8(quote_lanes) | (_mm_movemask_epi8(quotes) & inside)) != 0;
      line.scan.has_non_ascii =
          (_mm_movemask_epi8(high_lanes) | (_mm_movemask_epi8(bytes) & inside)) != 0;
      return line;
    }
  }
#endif
  const void* line_feed = std::memchr(begin, '\n', window.size());
  if (line_feed == nullptr) return line;
  line.complete = true;
  line.size = static_cast<std::size_t>(static_cast<const char*>(line_feed) - begin) + 1;
  line.record = record_of_line(begin, line.size);
  line.scan = scan_record(line.record);
  return line;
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
