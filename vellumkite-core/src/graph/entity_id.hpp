// EntityId: the identifier of a node, edge or hyperedge, as graph tables
// compare it. Sets of them live in entity_id_set.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "vellumkite/hash_mixer.hpp"

namespace vellumkite {

// An int64 or a string, equal only with the same alternative and value: the
// int64 7 and the text "7" are two IDs, and so are "7" and "007". A string
// ID borrows the bytes of the column it came from, so it is valid while that
// column is neither changed nor moved (a moved short string changes place).
using EntityId = std::variant<std::int64_t, std::string_view>;

// Any hash that agrees with the equality above serves. Integer and string
// IDs never share a table (see EntityIdSet, and a column holds one kind), so
// the two kinds need not hash apart.
inline std::size_t hash_entity_id(const EntityId& id) {
  if (const auto* number = std::get_if<std::int64_t>(&id)) {
    return static_cast<std::size_t>(mix_bits(static_cast<std::uint64_t>(*number)));
  }
  const std::string_view text = std::get<std::string_view>(id);
  return static_cast<std::size_t>(hash_bytes(text.data(), text.size()));
}

}  // namespace vellumkite
