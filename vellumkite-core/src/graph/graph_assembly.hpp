// The last step of both graph decoders: checked topology tables become one
// flat list of components, each named after the table it came from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graph/topology_table.hpp"
#include "vellumkite/component.hpp"

namespace vellumkite {

// A table and the prefix of its components' names in the output. Move-only:
// an initializer list of groups would copy every column, so we make it fail
// to compile; build the list with push_back or emplace_back.
struct TopologyGroup {
  TopologyGroup(std::string name, TopologyTable table)
      : name(std::move(name)), table(std::move(table)) {}
  TopologyGroup(TopologyGroup&&) = default;
  TopologyGroup& operator=(TopologyGroup&&) = default;
  TopologyGroup(const TopologyGroup&) = delete;
  TopologyGroup& operator=(const TopologyGroup&) = delete;

  std::string name;
  TopologyTable table;
};

/// "directed" (bool, one row), then every column of every group in order,
/// renamed group + "/" + column. The columns are moved, never copied.
std::vector<LogicalComponent> assemble_graph_components(bool directed,
                                                        std::vector<TopologyGroup> groups);

}  // namespace vellumkite
