// A hash set of EntityId values, built from one ID column and then asked
// whether references name a member. It never exposes an iteration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/entity_id.hpp"

namespace vellumkite {

// Open addressing with linear probing, kept at most half full. We avoid a
// node-based set because node tables can have millions of rows, and a heap
// node per ID would cost more than the IDs themselves. String members
// borrow their bytes (see EntityId): the set must not outlive the column.
class EntityIdSet {
 public:
  /// Sized so that `expected` insertions never rehash; more are allowed.
  explicit EntityIdSet(std::size_t expected = 0);

  /// Adds `id`; false when an equal ID is already a member.
  bool insert(const EntityId& id);
  bool contains(const EntityId& id) const;
  std::size_t size() const { return size_; }

 private:
  std::size_t find_slot(const EntityId& id) const;
  void grow();

  std::vector<EntityId> slots_;
  // 1 where the slot holds a member; a separate byte keeps EntityId plain.
  std::vector<std::uint8_t> occupied_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vellumkite
