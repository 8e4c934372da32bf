// The incidences of a HIF document as a set of (node, hyperedge, direction)
// memberships, for refusing one that is written twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "column_storage.hpp"
#include "graph/entity_id.hpp"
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

}  // namespace
}  // namespace vellumkite
