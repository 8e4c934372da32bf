// The node or hyperedge table of a HIF document: the entities its list
// holds, in order, then each one that only incidences name, where they
// first name it. The incidences' other rules live in the HIF decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "graph/entity_id.hpp"
#include "graph/entity_id_set.hpp"
#include "graph/hif_columns.hpp"
#include "graph/topology_table.hpp"
#include "json/json_value.hpp"
#include "vellumkite/hif_decoder.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// A string, or an integer that int64 holds. Floats are never IDs, not even
/// 1.0 or -0, and neither is an integer past the int64 range.
inline std::optional<EntityId> hif_id(JsonValue value) {
  switch (value.kind()) {
    case JsonKind::kString: return EntityId(value.string());
    case JsonKind::kNonNegativeInteger:
      if (value.non_negative_integer() > std::numeric_limits<std::int64_t>::max()) break;
      return EntityId(static_cast<std::int64_t>(value.non_negative_integer()));
    case JsonKind::kNegativeInteger: return EntityId(value.negative_integer());
    default: break;
  }
  return std::nullopt;
}

class HifEntityTable {
 public:
  /// A table of `listed` entities, whose ID member is `id_key`; the
  /// declaration is borrowed.
  HifEntityTable(std::string_view id_key, LogicalType id_type, const HifTableSpec& declaration,
                 std::size_t listed);

  /// Reads the listed entities, each an object of the ID, "attrs" and
  /// "weight", and fails at the first that breaks a rule.
  Status read_listed(JsonValue entities);

  /// The reference of the next incidence: `id`, read from `value`. An
  /// entity no row holds yet is added, its other columns missing.
  Status add_reference(JsonValue value, const EntityId& id) {
    // Incidences are mostly grouped by hyperedge (or by node), so an ID
    // often repeats the previous incidence's, which the set already holds:
    // that one costs a comparison, not a probe.
    if (previous_ && id == *previous_) return Status();
    previous_ = id;
    if (!seen_.insert(id)) return Status();
    return add_named_only(value);
  }

  /// Brings where the set keeps `id` into the cache.
  void prefetch(const EntityId& id) const { seen_.prefetch(id); }

  TopologyTable take_table() { return std::move(table_); }

 private:
  Status add_named_only(JsonValue value);

  std::string_view id_key_;
  const HifTableSpec& declaration_;
  TopologyTable table_;
  // Its string IDs borrow the document's text, which outlives the set.
  EntityIdSet seen_;
  std::optional<EntityId> previous_;
};

}  // namespace vellumkite
