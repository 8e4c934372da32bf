// The incidences of a HIF document as a set of (node, hyperedge, direction)
// memberships, for refusing one that is written twice: most documents
// group their incidences by hyperedge, and their runs are checked one by
// one; the others go through a set of every membership.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "column_storage.hpp"
#include "graph/entity_id.hpp"
#include "graph/entity_id_set.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/hash_table_sizing.hpp"

namespace vellumkite {
// Only the HIF decoder includes this: an unnamed namespace keeps these
// classes its own, so that the compiler sees every use of the hot probes.
namespace {

// Row access to a checked ID or reference column (int64 or string, none
// missing) without visiting the variant for every row.
class IdColumn {
 public:
  explicit IdColumn(const LogicalComponent& column)
      : integers_(std::get_if<Int64Values>(&column.values)),
        texts_(std::get_if<StringValues>(&column.values)) {}
  EntityId operator[](std::size_t row) const {
    return integers_ != nullptr ? EntityId((*integers_)[row]) : EntityId((*texts_)[row]);
  }

 private:
  const Int64Values* integers_;
  const StringValues* texts_;
};

// The incidences seen so far, held as row numbers and compared through the
// columns: a slot is one word whatever the IDs are, and no ID is copied.
// The bits of a slot above those a row number needs hold high bits of the
// row's hash, so that a probe compares the columns only where those agree:
// an insertion of a new membership then reads the table alone. Sized for
// every row at once, so it never rehashes.
class MembershipSet {
 public:
  // `directions` is null when direction plays no part.
  MembershipSet(const LogicalComponent& nodes, const LogicalComponent& edges,
                const StringValues* directions)
      : nodes_(nodes), edges_(edges), directions_(directions) {
    const std::size_t rows = value_count(nodes.values);
    const std::size_t slots = slot_count_for(rows);
    // Probes land anywhere in a table of millions of slots: in huge pages
    // they miss the cache without missing the TLB as well.
    slots_.reserve(slots);
    advise_huge_pages(slots_.data(), slots * sizeof(std::uint64_t));
    slots_.assign(slots, kFree);
    mask_ = slots - 1;
    // Rows are below 2^row_bits, and no slot of a row is all ones (kFree):
    // the largest row, rows - 1, has a zero among its row bits.
    std::size_t row_bits = 0;
    while (row_bits < 64 && (rows >> row_bits) != 0) ++row_bits;
    row_mask_ = row_bits == 64 ? kFree : (std::uint64_t{1} << row_bits) - 1;
  }

  // False when an earlier row has the same node, hyperedge and direction.
  bool insert(std::size_t row, std::uint64_t hash) {
    const std::uint64_t tag = hash & ~row_mask_;
    std::size_t slot = hash & mask_;
    for (; slots_[slot] != kFree; slot = (slot + 1) & mask_) {
      if ((slots_[slot] & ~row_mask_) == tag && same_membership(slots_[slot] & row_mask_, row)) {
        return false;
      }
    }
    slots_[slot] = tag | row;
    return true;
  }

  std::uint64_t hash_row(std::size_t row) const {
    std::uint64_t hash = hash_entity_id(nodes_[row]) ^
                         (hash_entity_id(edges_[row]) * std::uint64_t{0x9e3779b97f4a7c15ULL});
    if (directions_ != nullptr && is_head(row)) hash = ~hash;
    return hash;
  }

  // Brings the slot where `hash` starts its probe into the cache.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

 private:
  static constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();

  bool is_head(std::size_t row) const { return (*directions_)[row] == "head"; }

  bool same_membership(std::size_t a, std::size_t b) const {
    return nodes_[a] == nodes_[b] && edges_[a] == edges_[b] &&
           (directions_ == nullptr || (*directions_)[a] == (*directions_)[b]);
  }

  IdColumn nodes_;
  IdColumn edges_;
  const StringValues* directions_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::uint64_t row_mask_ = 0;
};

// The memberships of one run of incidences that name the same hyperedge.
// Where a document groups its incidences by hyperedge, a membership can
// repeat only within its run, and a run's few rows fit a small table that
// stays in the cache, where the set of every membership would miss it on
// nearly every probe. Slots of an earlier run read as free: clearing is a
// new generation, not a pass over the table.
class RunMemberships {
 public:
  RunMemberships(const LogicalComponent& nodes, const StringValues* directions)
      : nodes_(nodes), directions_(directions), slots_(kFirstSlots) {}

  /// Starts the next run.
  void clear() {
    ++generation_;
    rows_.clear();
  }

  /// False when a row of the run has the same node and direction.
  bool insert(std::size_t row) {
    if (!slots_hold(slots_.size(), rows_.size() + 1)) grow();
    const std::uint64_t hash = hash_row(row);
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    for (; slots_[slot].generation == generation_; slot = (slot + 1) & mask) {
      if (same_member(slots_[slot].row, row)) return false;
    }
    slots_[slot] = {generation_, row};
    rows_.push_back(row);
    return true;
  }

 private:
  static constexpr std::size_t kFirstSlots = 64;
  struct Slot {
    std::uint64_t generation = 0;  // of the run that filled it
    std::size_t row = 0;
  };

  std::uint64_t hash_row(std::size_t row) const {
    const std::uint64_t hash = hash_entity_id(nodes_[row]);
    return directions_ != nullptr && (*directions_)[row] == "head" ? ~hash : hash;
  }
  bool same_member(std::size_t a, std::size_t b) const {
    return nodes_[a] == nodes_[b] &&
           (directions_ == nullptr || (*directions_)[a] == (*directions_)[b]);
  }
  // Doubles the table and puts the run's rows back in it.
  void grow() {
    slots_.assign(2 * slots_.size(), Slot{});
    generation_ = 1;
    const std::vector<std::size_t> rows = std::move(rows_);
    rows_.clear();
    for (const std::size_t row : rows) (void)insert(row);
  }

  IdColumn nodes_;
  const StringValues* directions_;
  std::vector<Slot> slots_;
  std::uint64_t generation_ = 1;
  std::vector<std::size_t> rows_;  // of the run
};

// Whether two rows of the incidence columns name the same node, hyperedge
// and direction; `directions` is null when direction plays no part, and
// `hyperedges` is how many the hyperedge table holds.
inline bool finds_repeated_membership(const LogicalComponent& nodes, const LogicalComponent& edges,
                                      const StringValues* directions, std::size_t hyperedges) {
  const std::size_t rows = value_count(nodes.values);
  const IdColumn edge_ids(edges);
  {
    // A hyperedge whose run has ended and comes back shows that the rows
    // are not grouped: the set of every membership decides then.
    EntityIdSet run_hyperedges(hyperedges);
    RunMemberships run(nodes, directions);
    bool grouped = true;
    for (std::size_t row = 0; row < rows && grouped; ++row) {
      const EntityId edge = edge_ids[row];
      if (row == 0 || !(edge == edge_ids[row - 1])) {
        grouped = run_hyperedges.insert(edge);
        run.clear();
      }
      if (grouped && !run.insert(row)) return true;
    }
    if (grouped) return false;
  }
  MembershipSet memberships(nodes, edges, directions);
  // The probes land anywhere in a table larger than the caches, so each
  // row's slot is fetched a few rows ahead of its insertion.
  constexpr std::size_t kAhead = 8;
  std::array<std::uint64_t, kAhead> hashes{};
  for (std::size_t row = 0; row < std::min(rows, kAhead); ++row) {
    hashes[row] = memberships.hash_row(row);
    memberships.prefetch(hashes[row]);
  }
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint64_t hash = hashes[row % kAhead];
    if (row + kAhead < rows) {
      hashes[row % kAhead] = memberships.hash_row(row + kAhead);
      memberships.prefetch(hashes[row % kAhead]);
    }
    if (!memberships.insert(row, hash)) return true;
  }
  return false;
}

}  // namespace
}  // namespace vellumkite
