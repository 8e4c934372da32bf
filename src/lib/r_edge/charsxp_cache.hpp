// A small direct-mapped cache of the R strings made for one column. Columns
// often repeat values (category codes, small ids); a hit skips R's global
// string table, whose lookup costs cache misses, while a miss costs one hash
// and one compare against the slot's stored hash.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "r_edge/r_api.hpp"

namespace vellumkite::r {

class CharsxpCache {
 public:
  // Calls Rf_mkCharLenCE, so it must run inside safe_r_call. The strings it
  // returns must be kept alive by the caller (they are stored in the vector
  // being filled), since the cache does not protect them.
  SEXP make(const char* bytes, std::size_t length) {
    if (length == 0) return R_BlankString;
    std::uint64_t hash = hash_bytes(bytes, length);
    Slot& slot = slots_[hash & (kSlots - 1)];
    if (slot.hash == hash && slot.length == length &&
        std::memcmp(R_CHAR(slot.string), bytes, length) == 0) {
      return slot.string;
    }
    SEXP made = Rf_mkCharLenCE(bytes, static_cast<int>(length), CE_UTF8);
    slot = Slot{hash, length, made};
    return made;
  }

 private:
  static constexpr std::size_t kSlots = 4096;

  struct Slot {
    std::uint64_t hash = 0;
    std::size_t length = 0;  // 0 marks an empty slot: empty text never gets here
    SEXP string = nullptr;
  };

  // FNV-1a over 8-byte words, then a final mix: cheap for the short texts
  // that repeat, and good enough to spread them over the slots.
  static std::uint64_t hash_bytes(const char* bytes, std::size_t length) {
    std::uint64_t hash = 0xcbf29ce484222325ull ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      hash = (hash ^ word) * 0x100000001b3ull;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, length - i);
    hash = (hash ^ tail) * 0x100000001b3ull;
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
  }

  std::array<Slot, kSlots> slots_{};
};

}  // namespace vellumkite::r
