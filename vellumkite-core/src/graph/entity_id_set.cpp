/*
 * Keeps the IDs that the bitmap does not take, namely strings and integers that are negative or
 * past its bound, in two open-addressed tables. Inserting makes room first and then probes;
 * lookups and prefetches change nothing. Members are never removed, so a probe can stop at the
 * first vacant slot and conclude that the ID is absent.
 */
#include "graph/entity_id_set.hpp"

#include <limits>
#include <utility>

#include "column_storage.hpp"

namespace vellumkite {

namespace {

constexpr std::int64_t kVacantInteger = std::numeric_limits<std::int64_t>::min();
constexpr char kVacantByte = 0;
// An empty view told apart by its address alone, so an empty string ID can still be a member.
const std::string_view kVacantText(&kVacantByte, 0);

bool is_vacant(std::int64_t slot) { return slot == kVacantInteger; }
bool is_vacant(std::string_view slot) { return slot.data() == &kVacantByte; }

// The hashes that hash_entity_id gives each kind.
std::size_t hash_key(std::int64_t id) { return hash_entity_id(EntityId(id)); }
std::size_t hash_key(std::string_view id) { return hash_entity_id(EntityId(id)); }

// The slot that holds `id`, or the vacant slot where it would go.
template <typename Key>
std::size_t find_slot(const std::vector<Key>& slots, std::size_t mask, Key id) {
  // Masking replaces a modulo and needs a power-of-two slot count; in 8 slots a probe goes from 7
  // on to 0. At least one slot must be vacant, or a search for an absent ID would not end.
  std::size_t slot = hash_key(id) & mask;
  while (!is_vacant(slots[slot]) && slots[slot] != id) slot = (slot + 1) & mask;
  return slot;
}

template <typename Key>
Key vacant();
template <>
std::int64_t vacant<std::int64_t>() {
  return kVacantInteger;
}
template <>
std::string_view vacant<std::string_view>() {
  return kVacantText;
}

}  // namespace

// Two bits per expected ID, rounded up to whole words: 100 expected gives 4 words, so 0 to 255 go
// to the bitmap. With 0 expected there are no words and every integer is hashed. The bitmap is not
// resized later, so an ID always takes the same path.
EntityIdSet::EntityIdSet(std::size_t expected)
    : expected_(expected), small_integers_((2 * expected + 63) / 64) {}

template <typename Key>
void EntityIdSet::grow(Table<Key>& table) {
  const std::size_t count =
      table.slots.empty() ? slot_count_for(expected_) : table.slots.size() * 2;
  // A large table is probed at random: in huge pages a probe that misses
  // the cache still finds its page in the TLB.
  std::vector<Key> old_slots;
  // Reserving gives the advice an address range before assign() first writes to it; assign() then
  // fills that same memory without reallocating.
  old_slots.reserve(count);
  advise_huge_pages(old_slots.data(), count * sizeof(Key));
  old_slots.assign(count, vacant<Key>());
  // From here `old_slots` holds the former members and the table is all vacant. Each member must
  // be placed again because the mask has changed; `size` stays as it was.
  old_slots.swap(table.slots);
  table.mask = count - 1;
  for (const Key& member : old_slots) {
    if (!is_vacant(member)) table.slots[find_slot(table.slots, table.mask, member)] = member;
  }
}

template <typename Key>
bool EntityIdSet::insert_into(Table<Key>& table, Key id) {
  // Must precede the probe, since growing moves the slots. A duplicate can therefore grow the
  // table too.
  make_room(table);
  const std::size_t slot = find_slot(table.slots, table.mask, id);
  if (!is_vacant(table.slots[slot])) return false;
  table.slots[slot] = id;
  ++table.size;
  return true;
}

template <typename Key>
bool EntityIdSet::table_contains(const Table<Key>& table, Key id) {
  // An empty table has no slot 0 to probe, so that is tested first.
  return !table.slots.empty() && !is_vacant(table.slots[find_slot(table.slots, table.mask, id)]);
}

void EntityIdSet::prefetch_hashed(std::int64_t id) const {
  if (!integers_.slots.empty()) __builtin_prefetch(&integers_.slots[hash_key(id) & integers_.mask]);
}

void EntityIdSet::prefetch_hashed(std::string_view id) const {
  if (!texts_.slots.empty()) __builtin_prefetch(&texts_.slots[hash_key(id) & texts_.mask]);
}

bool EntityIdSet::insert_hashed(std::int64_t id) {
  if (!is_vacant(id)) return insert_into(integers_, id);
  if (has_smallest_integer_) return false;
  has_smallest_integer_ = true;
  // Counted here so that size() includes it, although it occupies no slot.
  ++integers_.size;
  return true;
}

bool EntityIdSet::insert_hashed(std::string_view id) { return insert_into(texts_, id); }

bool EntityIdSet::contains_hashed(const EntityId& id) const {
  const auto* number = std::get_if<std::int64_t>(&id);
  if (number == nullptr) return table_contains(texts_, std::get<std::string_view>(id));
  // The smallest int64 must not reach the table, where finding it would look the same as finding a
  // vacant slot.
  return is_vacant(*number) ? has_smallest_integer_ : table_contains(integers_, *number);
}

}  // namespace vellumkite
