// A hash set of EntityId values, built from one ID column and then asked
// whether references name a member. It never exposes an iteration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/entity_id.hpp"
#include "vellumkite/hash_table_sizing.hpp"

namespace vellumkite {

// Small non-negative integers are bits of a bitmap; other IDs are kept by
// open addressing with linear probing, each table sized by slot_count_for. We
// avoid a node-based set because node tables can have millions of rows, and
// a heap node per ID would cost more than the IDs themselves. Integer and
// string IDs live in tables of their own, whose slots are the IDs alone, so
// that a probe touches one slot and no flag beside it: a lookup in a large
// set costs one cache miss. String members borrow their bytes (see
// EntityId): the set must not outlive the column.
class EntityIdSet {
 public:
  /// Sized so that `expected` insertions of one kind never rehash; more are
  /// allowed.
  explicit EntityIdSet(std::size_t expected = 0);

  /// Adds `id`; false when an equal ID is already a member.
  bool insert(const EntityId& id) {
    if (const auto* number = std::get_if<std::int64_t>(&id)) return insert(*number);
    return insert(std::get<std::string_view>(id));
  }
  bool insert(std::int64_t id) { return is_small(id) ? insert_small(id) : insert_hashed(id); }
  bool insert(std::string_view id) { return insert_hashed(id); }
  bool contains(const EntityId& id) const {
    const auto* number = std::get_if<std::int64_t>(&id);
    if (number != nullptr && is_small(*number)) return has_small(*number);
    return contains_hashed(id);
  }
  std::size_t size() const { return small_count_ + integers_.size + texts_.size; }
  /// Brings the slot where a probe for `id` starts into the cache.
  void prefetch(const EntityId& id) const {
    if (const auto* number = std::get_if<std::int64_t>(&id)) {
      prefetch(*number);
    } else {
      prefetch(std::get<std::string_view>(id));
    }
  }
  void prefetch(std::int64_t id) const {
    if (!is_small(id)) prefetch_hashed(id);
  }
  void prefetch(std::string_view id) const { prefetch_hashed(id); }

 private:
  // Most documents number their entities from 0 or 1: integers below a
  // bound a few times the expected size are members by a bit each, with no
  // hash or probe, and the bits of a million such IDs fit a cache.
  bool is_small(std::int64_t id) const {
    return static_cast<std::uint64_t>(id) < 64 * small_integers_.size();
  }
  bool has_small(std::int64_t id) const {
    const auto k = static_cast<std::uint64_t>(id);
    return (small_integers_[k / 64] >> (k % 64) & 1) != 0;
  }
  bool insert_small(std::int64_t id) {
    const auto k = static_cast<std::uint64_t>(id);
    std::uint64_t& word = small_integers_[k / 64];
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    ++small_count_;
    return true;
  }

  bool insert_hashed(std::int64_t id);
  bool insert_hashed(std::string_view id);
  bool contains_hashed(const EntityId& id) const;
  void prefetch_hashed(std::int64_t id) const;
  void prefetch_hashed(std::string_view id) const;

  // Slots hold a vacant marker where they hold no member: for integers the
  // smallest int64 (whose own membership is a flag), for strings a view of
  // a byte of our own that no ID borrows.
  template <typename Key>
  struct Table {
    std::vector<Key> slots;
    std::size_t mask = 0;
    std::size_t size = 0;
  };

  template <typename Key>
  bool insert_into(Table<Key>& table, Key id);
  template <typename Key>
  static bool table_contains(const Table<Key>& table, Key id);
  // Opens the table at the size asked for at construction, and doubles it
  // when one more member would fill it past its load factor.
  template <typename Key>
  void make_room(Table<Key>& table) {
    if (table.slots.empty() || !slots_hold(table.slots.size(), table.size + 1)) grow(table);
  }
  template <typename Key>
  void grow(Table<Key>& table);

  std::size_t expected_;
  std::vector<std::uint64_t> small_integers_;  // bit k % 64 of word k / 64: k is a member
  std::size_t small_count_ = 0;
  Table<std::int64_t> integers_;
  bool has_smallest_integer_ = false;
  Table<std::string_view> texts_;
};

}  // namespace vellumkite
