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

/// What a JSON value is as an ID: a string, or an integer that int64
/// holds. Floats are never IDs, not even 1.0 or -0, and neither is an
/// integer past the int64 range.
enum class HifIdKind : std::uint8_t { kNone, kInteger, kText };

inline HifIdKind hif_id_kind(JsonValue value) {
  switch (value.kind()) {
    case JsonKind::kString: return HifIdKind::kText;
    case JsonKind::kNonNegativeInteger:
      return value.non_negative_integer() <= std::numeric_limits<std::int64_t>::max()
                 ? HifIdKind::kInteger
                 : HifIdKind::kNone;
    case JsonKind::kNegativeInteger: return HifIdKind::kInteger;
    default: return HifIdKind::kNone;
  }
}

/// The integer of a value whose kind as an ID is kInteger.
inline std::int64_t hif_integer(JsonValue value) {
  return value.kind() == JsonKind::kNegativeInteger
             ? value.negative_integer()
             : static_cast<std::int64_t>(value.non_negative_integer());
}

/// The ID a value gives, if any.
inline std::optional<EntityId> hif_id(JsonValue value) {
  switch (hif_id_kind(value)) {
    case HifIdKind::kInteger: return EntityId(hif_integer(value));
    case HifIdKind::kText: return EntityId(value.string());
    case HifIdKind::kNone: break;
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

  /// The reference of the next incidence: `value`, an ID of `kind` (not
  /// kNone). An entity no row holds yet is added, its other columns
  /// missing. The IDs are handled as the JSON values hold them, with no
  /// EntityId between: its copies, written in pieces and read whole,
  /// stall the loop over the incidences.
  Status add_reference(JsonValue value, HifIdKind kind) {
    // Incidences are mostly grouped by hyperedge (or by node), so an ID
    // often repeats the previous incidence's, which the set already holds:
    // that one costs a comparison, not a probe.
    const bool text = kind == HifIdKind::kText;
    if (text) {
      const std::string_view id = value.string();
      if (previous_kind_ == kind && id == previous_.string()) return Status();
      previous_ = value;
      previous_kind_ = kind;
      if (!seen_.insert(id)) return Status();
    } else {
      const std::int64_t id = hif_integer(value);
      if (previous_kind_ == kind && id == hif_integer(previous_)) return Status();
      previous_ = value;
      previous_kind_ = kind;
      if (!seen_.insert(id)) return Status();
    }
    return add_named_only(value);
  }

  /// Brings where the set keeps the ID `value` gives into the cache.
  void prefetch(JsonValue value, HifIdKind kind) const {
    if (kind == HifIdKind::kInteger) seen_.prefetch(hif_integer(value));
    if (kind == HifIdKind::kText) seen_.prefetch(value.string());
  }

  TopologyTable take_table() { return std::move(table_); }

 private:
  Status add_named_only(JsonValue value);

  std::string_view id_key_;
  const HifTableSpec& declaration_;
  TopologyTable table_;
  // Its string IDs borrow the document's text, which outlives the set.
  EntityIdSet seen_;
  JsonValue previous_ = JsonValue::null();
  HifIdKind previous_kind_ = HifIdKind::kNone;
};

}  // namespace vellumkite
