#include "graph/entity_id_set.hpp"

#include <utility>

namespace vellumkite {

namespace {

std::size_t slot_count_for(std::size_t members) {
  std::size_t count = 8;
  while (count / 2 < members) count *= 2;
  return count;
}

}  // namespace

EntityIdSet::EntityIdSet(std::size_t expected)
    : slots_(slot_count_for(expected)), occupied_(slots_.size(), 0), mask_(slots_.size() - 1) {}

// The slot that holds `id`, or the free slot where it would go.
std::size_t EntityIdSet::find_slot(const EntityId& id) const {
  std::size_t slot = hash_entity_id(id) & mask_;
  while (occupied_[slot] != 0 && slots_[slot] != id) slot = (slot + 1) & mask_;
  return slot;
}

bool EntityIdSet::insert(const EntityId& id) {
  if ((size_ + 1) > slots_.size() / 2) grow();
  const std::size_t slot = find_slot(id);
  if (occupied_[slot] != 0) return false;
  slots_[slot] = id;
  occupied_[slot] = 1;
  ++size_;
  return true;
}

bool EntityIdSet::contains(const EntityId& id) const { return occupied_[find_slot(id)] != 0; }

void EntityIdSet::grow() {
  std::vector<EntityId> old_slots(slots_.size() * 2);
  std::vector<std::uint8_t> old_occupied(old_slots.size(), 0);
  old_slots.swap(slots_);
  old_occupied.swap(occupied_);
  mask_ = slots_.size() - 1;
  for (std::size_t slot = 0; slot < old_slots.size(); ++slot) {
    if (old_occupied[slot] == 0) continue;
    const std::size_t target = find_slot(old_slots[slot]);
    slots_[target] = old_slots[slot];
    occupied_[target] = 1;
  }
}

}  // namespace vellumkite
