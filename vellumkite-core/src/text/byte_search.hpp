// Byte search over text: for one byte in a range, and for given bytes in a
// word of eight at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace vellumkite::text {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// The eight bytes at `p`, in any alignment.
inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

/// Nonzero when some byte of `word` equals `byte` (exact, no false positives).
inline std::uint64_t has_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighBits;
}

/// The first `byte` in [begin, end), or end.
inline const char* find_byte(const char* begin, const char* end, char byte) {
  const void* found = begin == end ? nullptr : std::memchr(begin, byte, end - begin);
  return found ? static_cast<const char*>(found) : end;
}

}  // namespace vellumkite::text
