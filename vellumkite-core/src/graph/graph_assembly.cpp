/*
 * Flattens the topology tables into one component list: a one-row bool flag first, then each
 * group's columns in order, moved out under names prefixed with their group's.
 */
#include "graph/graph_assembly.hpp"

namespace vellumkite {

std::vector<LogicalComponent> assemble_graph_components(bool directed,
                                                        std::vector<TopologyGroup> groups) {
  // Starts at one for the flag, so groups of 3 and 4 columns reserve 8 places and the list never
  // reallocates.
  std::size_t total = 1;
  for (const TopologyGroup& group : groups) total += group.table.size();
  std::vector<LogicalComponent> components;
  components.reserve(total);

  LogicalComponent flag = LogicalComponent::vector("directed", LogicalType::kBool);
  std::get<BoolValues>(flag.values).push_back(directed ? 1 : 0);
  flag.valid.push_back(1);
  components.push_back(std::move(flag));

  for (TopologyGroup& group : groups) {
    for (LogicalComponent& column : group.table) {
      std::string name;
      name.reserve(group.name.size() + 1 + column.name.size());
      name.append(group.name).append("/").append(column.name);
      column.name = std::move(name);
      components.push_back(std::move(column));
    }
  }
  return components;
}

}  // namespace vellumkite
