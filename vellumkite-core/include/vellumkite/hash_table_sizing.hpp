// How many slots an open-addressing table of the library or its R layer
// has: a power of two, so a slot is the hash's low bits, and never more
// than a load factor full, so linear probe runs stay short.
#pragma once

#include <cstddef>

namespace vellumkite {

// At most `taken` slots of every `of`.
struct LoadFactor {
  std::size_t taken;
  std::size_t of;
};
inline constexpr LoadFactor kHalfFull{1, 2};

// True when `members` fit in `slots` within `load`.
constexpr bool slots_hold(std::size_t slots, std::size_t members, LoadFactor load = kHalfFull) {
  return members * load.of <= slots * load.taken;
}

// The fewest slots, a power of two and at least 8, that hold `members`.
constexpr std::size_t slot_count_for(std::size_t members, LoadFactor load = kHalfFull) {
  std::size_t slots = 8;
  while (!slots_hold(slots, members, load)) slots *= 2;
  return slots;
}

}  // namespace vellumkite
