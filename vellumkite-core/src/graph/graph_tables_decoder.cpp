#include "vellumkite/graph_tables_decoder.hpp"

#include <utility>

#include "graph/graph_assembly.hpp"
#include "graph/topology_table.hpp"

namespace vellumkite {

Result<std::vector<LogicalComponent>> decode_graph_tables(std::vector<LogicalComponent> nodes,
                                                          std::vector<LogicalComponent> edges,
                                                          bool directed) {
  VK_TRY(check_topology_table(nodes));
  VK_TRY(check_topology_table(edges));
  VK_ASSIGN_OR_RETURN(const LogicalComponent* node_ids, find_topology_column(nodes, "id"));
  {
    // The set borrows the node IDs' bytes; it is gone before the columns move.
    VK_ASSIGN_OR_RETURN(EntityIdSet node_id_set, build_entity_id_set(*node_ids));
    const LogicalType node_id_type = node_ids->logical_type();
    for (const char* reference : {"source", "target"}) {
      VK_ASSIGN_OR_RETURN(const LogicalComponent* column, find_topology_column(edges, reference));
      VK_TRY(check_topology_references(*column, node_id_type, node_id_set));
    }
  }
  // Edge IDs are optional, but when present they must be usable and unique;
  // their set is only a check.
  if (const LogicalComponent* edge_ids = lookup_topology_column(edges, "id")) {
    VK_TRY(build_entity_id_set(*edge_ids));
  }

  std::vector<TopologyGroup> groups;
  groups.reserve(2);
  groups.emplace_back("nodes", std::move(nodes));
  groups.emplace_back("edges", std::move(edges));
  return assemble_graph_components(directed, std::move(groups));
}

}  // namespace vellumkite
