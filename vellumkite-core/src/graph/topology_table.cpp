#include "graph/topology_table.hpp"

#include <string>
#include <unordered_set>

#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

// A missing row fails first, whatever the type, so a float64 ID column with
// a gap reports the gap.
Status check_entity_id_column(const LogicalComponent& column) {
  for (std::uint8_t flag : column.valid) {
    if (flag == 0) return message_failure(MessageId::topology_null_id);
  }
  const LogicalType type = column.logical_type();
  if (type != LogicalType::kInt64 && type != LogicalType::kString) {
    return message_failure(MessageId::topology_id_type);
  }
  return Status();
}

namespace {

// Calls `visit` with the ID of each row, in row order, until it returns
// false; returns whether every row was visited. The column has passed
// check_entity_id_column. Nothing is collected, so the set and the reference
// check hold no second copy of the column.
template <typename Visit>
bool visit_entity_ids(const LogicalComponent& column, Visit&& visit) {
  if (const auto* numbers = std::get_if<Int64Values>(&column.values)) {
    for (std::int64_t number : *numbers) {
      if (!visit(EntityId(number))) return false;
    }
    return true;
  }
  const StringValues& texts = std::get<StringValues>(column.values);
  for (std::size_t row = 0; row < texts.size(); ++row) {
    if (!visit(EntityId(texts[row]))) return false;
  }
  return true;
}

}  // namespace

Status check_topology_table(const TopologyTable& table) {
  if (table.empty()) return message_failure(MessageId::topology_no_columns);
  const std::size_t rows = value_count(table.front().values);
  std::unordered_set<std::string_view> names;
  names.reserve(table.size());
  for (const LogicalComponent& column : table) {
    const bool well_formed = column.kind == ComponentKind::kVector &&
                             value_count(column.values) == rows && column.valid.size() == rows &&
                             !column.name.empty() && names.insert(column.name).second;
    if (!well_formed) return message_failure(MessageId::topology_invalid_columns);
  }
  return Status();
}

const LogicalComponent* lookup_topology_column(const TopologyTable& table, std::string_view name) {
  for (const LogicalComponent& column : table) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

Result<const LogicalComponent*> find_topology_column(const TopologyTable& table,
                                                     std::string_view name) {
  const LogicalComponent* column = lookup_topology_column(table, name);
  if (column == nullptr) {
    return message_failure(MessageId::topology_missing_column, {name});
  }
  return column;
}

Result<std::vector<EntityId>> collect_entity_ids(const LogicalComponent& column) {
  VK_TRY(check_entity_id_column(column));
  std::vector<EntityId> ids;
  ids.reserve(value_count(column.values));
  visit_entity_ids(column, [&](const EntityId& id) {
    ids.push_back(id);
    return true;
  });
  return ids;
}

Result<EntityIdSet> build_entity_id_set(const LogicalComponent& column) {
  VK_TRY(check_entity_id_column(column));
  EntityIdSet ids(value_count(column.values));
  // The first repeat settles it: the set would end up smaller than the
  // column however the rest went.
  if (!visit_entity_ids(column, [&](const EntityId& id) { return ids.insert(id); })) {
    return message_failure(MessageId::topology_duplicate_id);
  }
  return ids;
}

Status check_topology_references(const LogicalComponent& references, LogicalType id_type,
                                 const EntityIdSet& ids) {
  if (references.logical_type() != id_type) {
    return message_failure(MessageId::topology_reference_type);
  }
  VK_TRY(check_entity_id_column(references));
  if (!visit_entity_ids(references, [&](const EntityId& id) { return ids.contains(id); })) {
    return message_failure(MessageId::topology_unknown_reference);
  }
  return Status();
}

}  // namespace vellumkite
