// Topology tables: the columns of a node, edge or incidence table, checked
// as a table, as a column of entity IDs, and as references to such IDs.
// Turning tables into the output components lives in graph_assembly.hpp.
#pragma once

#include <string_view>
#include <vector>

#include "graph/entity_id.hpp"
#include "graph/entity_id_set.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

// One component per column, all vectors of the same length. Callers check a
// table before they look up any of its columns.
using TopologyTable = std::vector<LogicalComponent>;

/// At least one column; each a vector with as many values and flags as the
/// first has values, under a nonempty name that no earlier column has.
Status check_topology_table(const TopologyTable& table);

/// The first column named `name`, or null when there is none.
const LogicalComponent* lookup_topology_column(const TopologyTable& table, std::string_view name);

/// As lookup_topology_column, but a missing column is a failure.
Result<const LogicalComponent*> find_topology_column(const TopologyTable& table,
                                                     std::string_view name);

/// An ID column's own rules: no missing row (checked first, whatever the
/// type), then int64 or string. Every operation below that reads IDs starts
/// with them.
Status check_entity_id_column(const LogicalComponent& column);

/// One ID per row, in row order; string IDs borrow the column's bytes. A
/// missing row fails before the type is looked at.
Result<std::vector<EntityId>> collect_entity_ids(const LogicalComponent& column);

/// The IDs of `column` (as collect_entity_ids), which must all differ.
Result<EntityIdSet> build_entity_id_set(const LogicalComponent& column);

// The IDs would borrow the bytes of a column that dies with the statement.
Result<std::vector<EntityId>> collect_entity_ids(LogicalComponent&& column) = delete;
Result<EntityIdSet> build_entity_id_set(LogicalComponent&& column) = delete;

/// Every row of `references` must name a member of `ids`, the set built from
/// an ID column of type `id_type`; a reference column of another type fails
/// before any value is read.
Status check_topology_references(const LogicalComponent& references, LogicalType id_type,
                                 const EntityIdSet& ids);

}  // namespace vellumkite
