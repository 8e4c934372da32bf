#include "vellumkite/hif_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "column_storage.hpp"
#include "graph/entity_id.hpp"
#include "graph/entity_id_set.hpp"
#include "graph/graph_assembly.hpp"
#include "graph/hif_columns.hpp"
#include "graph/member_slots.hpp"
#include "graph/membership_set.hpp"
#include "graph/topology_table.hpp"
#include "json/json_reader.hpp"
#include "json/json_value.hpp"
#include "vellumkite/hash_table_sizing.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

struct HifTables {
  TopologyTable nodes;
  TopologyTable hyperedges;
  TopologyTable incidences;
};

Status check_member_keys(JsonValue object, std::initializer_list<std::string_view> allowed) {
  for (std::size_t i = 0; i < object.size(); ++i) {
    const std::string_view key = object.member_key(i);
    bool known = false;
    for (const std::string_view name : allowed) known = known || key == name;
    if (!known) return message_failure(MessageId::hif_unknown_field);
  }
  return Status();
}

// The members of one HIF object that the rules read, slot i for the name
// `slots` has at i; a key outside those names fails as "unknown HIF
// field", before any member is looked at.
template <std::size_t N>
Status match_members(JsonValue object, MemberSlots& slots,
                     std::array<std::optional<JsonValue>, N>& found) {
  slots.match(object);
  if (!slots.all_known()) return message_failure(MessageId::hif_unknown_field);
  for (std::size_t i = 0; i < N; ++i) found[i] = slots.member(object, i);
  return Status();
}

// A string, or an integer that int64 holds. Floats are never IDs, not even
// 1.0 or -0, and neither is an integer past the int64 range.
std::optional<EntityId> hif_id(JsonValue value) {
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

Status check_network_type(JsonValue document, bool directed) {
  const std::string_view expected = directed ? "directed" : "undirected";
  const std::optional<JsonValue> type = document.member("network-type");
  // An absent network type means undirected.
  const bool matches =
      type ? type->kind() == JsonKind::kString && type->string() == expected : !directed;
  if (!matches) return message_failure(MessageId::hif_network_type);
  return Status();
}

// An absent list reads as null, which has no elements: it counts as empty.
Result<JsonValue> entity_list(JsonValue document, std::string_view key) {
  const std::optional<JsonValue> list = document.member(key);
  if (list && list->kind() != JsonKind::kArray)
    return message_failure(MessageId::hif_expected_array);
  return document.member_or_null(key);
}

void reserve_rows(TopologyTable& table, std::size_t rows) {
  for (LogicalComponent& column : table) {
    std::visit(
        [&](auto& values) {
          if constexpr (std::is_same_v<std::decay_t<decltype(values)>, StringValues>) {
            values.reserve(rows, 0);
          } else {
            values.reserve(rows);
          }
        },
        column.values);
    column.valid.reserve(rows);
  }
}

// The node or hyperedge table: the listed entities in order, then each one
// that only incidences name, where they first name it.
Result<TopologyTable> read_hif_entities(JsonValue entities, JsonValue incidences,
                                        std::string_view id_key, LogicalType id_type,
                                        const HifTableSpec& declaration) {
  TopologyTable table;
  table.reserve(1 + (declaration.weight ? 1 : 0) + declaration.attributes.size());
  table.push_back(LogicalComponent::vector("id", id_type));
  add_attribute_columns(table, declaration);
  reserve_rows(table, entities.size());
  LogicalComponent& ids = table.front();
  LogicalComponent* const value_columns = table.data() + 1;
  HifAttributeNames names(declaration);

  // Its string IDs borrow the document's text, which outlives the set.
  EntityIdSet seen(entities.size());
  MemberSlots member_slots({id_key, "attrs", "weight"});
  std::array<std::optional<JsonValue>, 3> members;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const JsonValue entity = entities.element(i);
    if (entity.kind() != JsonKind::kObject) return message_failure(MessageId::hif_expected_entity);
    VK_TRY(match_members(entity, member_slots, members));
    const JsonValue id_value = members[0] ? *members[0] : JsonValue::null();
    const std::optional<EntityId> id = hif_id(id_value);
    if (!id) return message_failure(MessageId::hif_invalid_id);
    if (!seen.insert(*id)) return message_failure(MessageId::hif_duplicate_id);
    // The set keeps the int64 1 and the string "1" apart, so a kind that
    // does not suit the column fails here rather than as a duplicate.
    VK_TRY(append_json_value(ids, id_value, true));
    VK_TRY(apply_hif_attrs(value_columns, members[1], members[2], declaration, names));
  }
  // Incidences are mostly grouped by hyperedge (or by node), so an ID often
  // repeats the previous incidence's, which the set already holds: that one
  // costs a comparison, not a probe.
  std::optional<EntityId> previous;
  MemberSlots reference_slot({id_key});
  // The references name entities in any order, so the set's slot of each
  // is fetched a few incidences ahead of its probe.
  constexpr std::size_t kAhead = 8;
  MemberSlots ahead_slot({id_key});
  const auto reference_of = [](JsonValue incidence, MemberSlots& slots) {
    slots.match(incidence);
    const std::optional<JsonValue> reference = slots.member(incidence, 0);
    return reference ? *reference : JsonValue::null();
  };
  for (std::size_t i = 0; i < incidences.size(); ++i) {
    const JsonValue incidence = incidences.element(i);
    if (incidence.kind() != JsonKind::kObject) {
      return message_failure(MessageId::hif_expected_incidence);
    }
    if (i + kAhead < incidences.size()) {
      const JsonValue later = incidences.element(i + kAhead);
      if (later.kind() == JsonKind::kObject) {
        const std::optional<EntityId> later_id = hif_id(reference_of(later, ahead_slot));
        if (later_id) seen.prefetch(*later_id);
      }
    }
    const JsonValue id_value = reference_of(incidence, reference_slot);
    const std::optional<EntityId> id = hif_id(id_value);
    if (!id) return message_failure(MessageId::hif_invalid_id);
    if (previous && *id == *previous) continue;
    previous = id;
    if (!seen.insert(*id)) continue;
    VK_TRY(append_json_value(ids, id_value, true));
    for (std::size_t column = 1; column < table.size(); ++column) {
      append_missing_value(table[column]);
    }
  }
  return table;
}

Result<TopologyTable> read_hif_incidences(JsonValue incidences, const HifRecipe& recipe) {
  TopologyTable table;
  table.reserve(3 + (recipe.incidences.weight ? 1 : 0) + recipe.incidences.attributes.size());
  table.push_back(LogicalComponent::vector("node", recipe.node_id));
  table.push_back(LogicalComponent::vector("edge", recipe.edge_id));
  if (recipe.directed) table.push_back(LogicalComponent::vector("direction", LogicalType::kString));
  const std::size_t fixed_columns = table.size();
  add_attribute_columns(table, recipe.incidences);
  reserve_rows(table, incidences.size());
  HifAttributeNames names(recipe.incidences);

  // The fixed columns come first, in the order of their columns.
  MemberSlots member_slots({"node", "edge", "direction", "attrs", "weight"});
  std::array<std::optional<JsonValue>, 5> members;
  for (std::size_t i = 0; i < incidences.size(); ++i) {
    const JsonValue incidence = incidences.element(i);
    if (incidence.kind() != JsonKind::kObject) {
      return message_failure(MessageId::hif_expected_incidence);
    }
    VK_TRY(match_members(incidence, member_slots, members));
    if (!recipe.directed && members[2]) {
      return message_failure(MessageId::hif_direction_forbidden);
    }
    // Each fixed column takes the member of its own name; a missing
    // direction reads as null and fails as a required string.
    for (std::size_t column = 0; column < fixed_columns; ++column) {
      VK_TRY(append_json_value(table[column],
                               members[column] ? *members[column] : JsonValue::null(), true));
    }
    VK_TRY(apply_hif_attrs(table.data() + fixed_columns, members[3], members[4], recipe.incidences,
                           names));
  }
  return table;
}

// Reads the document and builds the three tables. The document, by far the
// largest thing a decode holds, dies on return: the final checks read only
// the columns.
Result<HifTables> read_hif_document(ArtifactStream stream, const HifRecipe& recipe) {
  VK_ASSIGN_OR_RETURN(const JsonDocument document, read_json_document(std::move(stream)));
  const JsonValue root = document.root();

  if (root.kind() != JsonKind::kObject) return message_failure(MessageId::hif_expected_object);
  VK_TRY(check_member_keys(root, {"nodes", "edges", "incidences", "network-type", "metadata"}));
  const std::optional<JsonValue> metadata = root.member("metadata");
  if (metadata && metadata->kind() != JsonKind::kObject) {
    return message_failure(MessageId::hif_expected_metadata);
  }
  VK_TRY(check_network_type(root, recipe.directed));
  const std::optional<JsonValue> incidences = root.member("incidences");
  if (!incidences) return message_failure(MessageId::hif_missing_array);
  if (incidences->kind() != JsonKind::kArray) return message_failure(MessageId::hif_expected_array);

  HifTables tables;
  VK_ASSIGN_OR_RETURN(const JsonValue node_list, entity_list(root, "nodes"));
  VK_ASSIGN_OR_RETURN(tables.nodes, read_hif_entities(node_list, *incidences, "node",
                                                      recipe.node_id, recipe.nodes));
  // Read only now: a fault among the nodes comes before a bad "edges".
  VK_ASSIGN_OR_RETURN(const JsonValue edge_list, entity_list(root, "edges"));
  VK_ASSIGN_OR_RETURN(tables.hyperedges, read_hif_entities(edge_list, *incidences, "edge",
                                                           recipe.edge_id, recipe.hyperedges));
  VK_ASSIGN_OR_RETURN(tables.incidences, read_hif_incidences(*incidences, recipe));
  return tables;
}

Status check_hif_tables(const HifTables& tables, bool directed) {
  VK_TRY(check_topology_table(tables.nodes));
  VK_TRY(check_topology_table(tables.hyperedges));
  VK_TRY(check_topology_table(tables.incidences));
  VK_ASSIGN_OR_RETURN(const LogicalComponent* node_ids, find_topology_column(tables.nodes, "id"));
  VK_ASSIGN_OR_RETURN(const LogicalComponent* edge_ids,
                      find_topology_column(tables.hyperedges, "id"));
  VK_ASSIGN_OR_RETURN(const LogicalComponent* node_refs,
                      find_topology_column(tables.incidences, "node"));
  // read_hif_entities built each ID column beside a set that admitted every
  // ID once, and passed every incidence's reference through that set, adding
  // the IDs that only incidences name. Of the ID set's and the reference
  // check's rules only the ID column's own can still fail: its IDs differ and
  // every reference names one of them, both columns have the recipe's ID
  // type, and no row of either is missing (they are required). So we check
  // the column's rules where the set would be built, and spare the second
  // hashing of every ID and every reference.
  VK_TRY(check_entity_id_column(*node_ids));
  VK_ASSIGN_OR_RETURN(const LogicalComponent* edge_refs,
                      find_topology_column(tables.incidences, "edge"));
  VK_TRY(check_entity_id_column(*edge_ids));

  // Undirected, this can only be a declared attribute column.
  const LogicalComponent* direction = lookup_topology_column(tables.incidences, "direction");
  const StringValues* directions = nullptr;
  if (directed) {
    directions = &std::get<StringValues>(direction->values);
    for (std::size_t row = 0; row < directions->size(); ++row) {
      const std::string_view value = (*directions)[row];
      if (value != "head" && value != "tail") {
        return message_failure(MessageId::hif_direction_required);
      }
    }
  } else if (direction != nullptr) {
    return message_failure(MessageId::hif_direction_forbidden);
  }

  MembershipSet memberships(*node_refs, *edge_refs, directions);
  const std::size_t rows = value_count(node_refs->values);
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
    if (!memberships.insert(row, hash)) return message_failure(MessageId::hif_duplicate_membership);
  }
  return Status();
}

}  // namespace

Result<std::vector<LogicalComponent>> decode_hif(ArtifactStream stream, const HifRecipe& recipe) {
  VK_ASSIGN_OR_RETURN(HifTables tables, read_hif_document(std::move(stream), recipe));
  VK_TRY(check_hif_tables(tables, recipe.directed));
  std::vector<TopologyGroup> groups;
  groups.reserve(3);
  groups.emplace_back("nodes", std::move(tables.nodes));
  groups.emplace_back("hyperedges", std::move(tables.hyperedges));
  groups.emplace_back("incidences", std::move(tables.incidences));
  return assemble_graph_components(recipe.directed, std::move(groups));
}

}  // namespace vellumkite
