// EntityId: the identifier of a node, edge or hyperedge, as graph tables
// compare it. Sets of them live in entity_id_set.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace vellumkite {

// An int64 or a string, equal only with the same alternative and value: the
// int64 7 and the text "7" are two IDs, and so are "7" and "007". A string
// ID borrows the bytes of the column it came from, so it is valid while that
// column is neither changed nor moved (a moved short string changes place).
using EntityId = std::variant<std::int64_t, std::string_view>;

// Any hash that agrees with the equality above serves; this one spreads
// patterned integers (multiples of 2^32, say) over the low bits that an
// open-addressing table indexes by.
inline std::size_t hash_entity_id(const EntityId& id) {
  std::uint64_t bits;
  if (const auto* number = std::get_if<std::int64_t>(&id)) {
    bits = static_cast<std::uint64_t>(*number);
  } else {
    bits = std::hash<std::string_view>{}(std::get<std::string_view>(id)) ^ 0x9e3779b97f4a7c15ULL;
  }
  bits ^= bits >> 30;
  bits *= 0xbf58476d1ce4e5b9ULL;
  bits ^= bits >> 27;
  bits *= 0x94d049bb133111ebULL;
  bits ^= bits >> 31;
  return static_cast<std::size_t>(bits);
}

}  // namespace vellumkite
