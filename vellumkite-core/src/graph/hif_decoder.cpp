#include "vellumkite/hif_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "column_storage.hpp"
#include "graph/entity_id.hpp"
#include "graph/entity_id_set.hpp"
#include "graph/graph_assembly.hpp"
#include "graph/hif_columns.hpp"
#include "graph/hif_entities.hpp"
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

// The members of one incidence that the rules read, slot i for
// kIncidenceNames[i], and the IDs of its references.
constexpr std::size_t kIncidenceNode = 0;
constexpr std::size_t kIncidenceEdge = 1;
constexpr std::size_t kIncidenceDirection = 2;
constexpr std::size_t kIncidenceAttrs = 3;
constexpr std::size_t kIncidenceWeight = 4;
struct IncidenceMembers {
  bool object = false;       // the incidence is an object; nothing else is set otherwise
  bool all_known = false;    // and each of its keys is one of the names
  std::uint8_t present = 0;  // bit i: it has member i
  std::array<JsonValue, 5> values{JsonValue::null(), JsonValue::null(), JsonValue::null(),
                                  JsonValue::null(), JsonValue::null()};  // null where absent
  HifIdKind node = HifIdKind::kNone;  // of values[kIncidenceNode] as an ID
  HifIdKind edge = HifIdKind::kNone;

  // Member `slot`, or null where the incidence has none.
  const JsonValue* found(std::size_t slot) const {
    return (present >> slot & 1) != 0 ? &values[slot] : nullptr;
  }
};

// The fixed columns come first, in the order of their columns.
MemberSlots incidence_slots() {
  return MemberSlots({"node", "edge", "direction", "attrs", "weight"});
}

// Reads the members of `incidence` into `members`, in place (a struct
// handed back by value is written in pieces and read whole, which stalls),
// and fetches where the tables' sets keep the IDs it names.
void read_members(JsonValue incidence, MemberSlots& slots, const HifEntityTable& nodes,
                  const HifEntityTable& edges, IncidenceMembers& members) {
  members.object = incidence.kind() == JsonKind::kObject;
  if (!members.object) return;
  slots.match(incidence);
  members.all_known = slots.all_known();
  members.present = 0;
  for (std::size_t slot = 0; slot < members.values.size(); ++slot) {
    const std::optional<JsonValue> value = slots.member(incidence, slot);
    members.values[slot] = value ? *value : JsonValue::null();
    members.present |= static_cast<std::uint8_t>(value ? 1u << slot : 0u);
  }
  members.node = hif_id_kind(members.values[kIncidenceNode]);
  members.edge = hif_id_kind(members.values[kIncidenceEdge]);
  nodes.prefetch(members.values[kIncidenceNode], members.node);
  edges.prefetch(members.values[kIncidenceEdge], members.edge);
}

// The incidence table: a row per incidence, in order.
class IncidenceRows {
 public:
  IncidenceRows(const HifRecipe& recipe, std::size_t rows)
      : recipe_(recipe), names_(recipe.incidences) {
    table_.reserve(3 + (recipe.incidences.weight ? 1 : 0) + recipe.incidences.attributes.size());
    table_.push_back(LogicalComponent::vector("node", recipe.node_id));
    table_.push_back(LogicalComponent::vector("edge", recipe.edge_id));
    if (recipe.directed) {
      table_.push_back(LogicalComponent::vector("direction", LogicalType::kString));
    }
    fixed_columns_ = table_.size();
    add_attribute_columns(table_, recipe.incidences);
    reserve_rows(table_, rows);
  }

  /// Appends the row of an incidence that is an object.
  Status add(const IncidenceMembers& members) {
    if (!members.all_known) return message_failure(MessageId::hif_unknown_field);
    if (!recipe_.directed && members.found(kIncidenceDirection) != nullptr) {
      return message_failure(MessageId::hif_direction_forbidden);
    }
    // Each fixed column takes the member of its own name; a missing
    // direction reads as null and fails as a required string.
    for (std::size_t column = 0; column < fixed_columns_; ++column) {
      VK_TRY(append_json_value(table_[column], members.values[column], true));
    }
    return apply_hif_attrs(table_.data() + fixed_columns_, members.found(kIncidenceAttrs),
                           members.found(kIncidenceWeight), recipe_.incidences, names_);
  }

  TopologyTable take_table() { return std::move(table_); }

 private:
  const HifRecipe& recipe_;
  TopologyTable table_;
  std::size_t fixed_columns_ = 0;
  HifAttributeNames names_;
};

// Reads the incidences, once, into all three tables. The tables' rules
// order their failures as if each took a pass of its own: the node
// references first, then the hyperedge list (whose reading left
// `edge_failure`, which may be a success), the hyperedge references, and
// last the incidence rows. So a failure of the later ones only waits,
// while the earlier ones still read every incidence.
Status read_incidences(JsonValue incidences, HifEntityTable& nodes, HifEntityTable& edges,
                       Status edge_failure, IncidenceRows& rows) {
  Status row_failure;
  MemberSlots slots = incidence_slots();
  // The references name entities in any order, so each incidence is read
  // kAhead incidences before its turn, and the sets' slots for its IDs
  // fetched then.
  constexpr std::size_t kAhead = 8;
  std::array<IncidenceMembers, kAhead> ahead;
  const std::size_t count = incidences.size();
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i) {
    read_members(incidences.element(i), slots, nodes, edges, ahead[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    IncidenceMembers& members = ahead[i % kAhead];
    if (!members.object) return message_failure(MessageId::hif_expected_incidence);
    if (members.node == HifIdKind::kNone) return message_failure(MessageId::hif_invalid_id);
    VK_TRY(nodes.add_reference(members.values[kIncidenceNode], members.node));
    if (edge_failure.ok()) {
      if (members.edge != HifIdKind::kNone) {
        edge_failure = edges.add_reference(members.values[kIncidenceEdge], members.edge);
      } else {
        edge_failure = message_failure(MessageId::hif_invalid_id);
      }
      if (edge_failure.ok() && row_failure.ok()) row_failure = rows.add(members);
    }
    if (i + kAhead < count)
      read_members(incidences.element(i + kAhead), slots, nodes, edges, members);
  }
  VK_TRY(std::move(edge_failure));
  return row_failure;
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

  VK_ASSIGN_OR_RETURN(const JsonValue node_list, entity_list(root, "nodes"));
  HifEntityTable nodes("node", recipe.node_id, recipe.nodes, node_list.size());
  VK_TRY(nodes.read_listed(node_list));
  // A fault among the node references comes before a bad "edges", so the
  // hyperedge list's failure waits for the pass over the incidences.
  Result<JsonValue> edge_list = entity_list(root, "edges");
  HifEntityTable edges("edge", recipe.edge_id, recipe.hyperedges,
                       edge_list.ok() ? edge_list->size() : 0);
  Status edge_failure = edge_list.ok() ? edges.read_listed(*edge_list) : edge_list.failure();
  IncidenceRows rows(recipe, incidences->size());
  VK_TRY(read_incidences(*incidences, nodes, edges, std::move(edge_failure), rows));
  HifTables tables;
  tables.nodes = nodes.take_table();
  tables.hyperedges = edges.take_table();
  tables.incidences = rows.take_table();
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

  if (finds_repeated_membership(*node_refs, *edge_refs, directions,
                                value_count(edge_ids->values))) {
    return message_failure(MessageId::hif_duplicate_membership);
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
