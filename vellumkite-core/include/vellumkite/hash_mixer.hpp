// The hash every open-addressing table of the library and its R layer
// indexes by: one 64-bit mixer, and a byte hash built on it. A table takes
// its slot from the low bits, and MembershipSet keeps high bits as a tag, so
// every output bit must depend on every input bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vellumkite {

// The splitmix64 finalizer: a bijection, so distinct keys that fit in 64
// bits (an int64, a short text packed into a word) keep distinct hashes, and
// patterned ones (multiples of 2^32, say) spread over the low bits.
constexpr std::uint64_t mix_bits(std::uint64_t bits) {
  bits ^= bits >> 30;
  bits *= 0xbf58476d1ce4e5b9ULL;
  bits ^= bits >> 27;
  bits *= 0x94d049bb133111ebULL;
  return bits ^ (bits >> 31);
}

// FNV-1a over 8-byte words, then the mixer: one multiply per word keeps the
// short texts tables mostly hold (IDs, tokens) cheap. A text's last word
// ends at its last byte, overlapping the one before, and a text shorter
// than a word is read in two or three pieces that cover it: every read has
// a fixed size, so the hash has no branch on the length beyond these and no
// call, and a probe loop keeps several lookups in flight. Not for
// adversaries.
inline std::uint64_t hash_bytes(const char* bytes, std::size_t length) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  // The length spread over every bit: texts of lengths a few apart read
  // words that differ in a few low bits too, and must not cancel them.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ (length * 0x9e3779b97f4a7c15ULL);
  if (length >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 < length; i += 8) {
      std::memcpy(&word, bytes + i, 8);
      hash = (hash ^ word) * kPrime;
    }
    std::memcpy(&word, bytes + length - 8, 8);
    hash = (hash ^ word) * kPrime;
  } else if (length >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + length - 4, 4);
    hash = (hash ^ (first | std::uint64_t{last} << 32)) * kPrime;
  } else if (length > 0) {
    const auto byte = [&](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(bytes[i])};
    };
    hash = (hash ^ (byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16)) * kPrime;
  }
  return mix_bits(hash);
}

}  // namespace vellumkite
