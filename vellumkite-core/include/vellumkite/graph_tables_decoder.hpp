// Decodes a graph given as a node table and an edge table, each already
// decoded from delimited text by decode_delimited_text, one recipe per table.
#pragma once

#include <vector>

#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// Checks the tables as a graph: node "id" (int64 or string, unique, none
/// missing), edge "source" and "target" of that type naming nodes, and an
/// optional unique edge "id". Returns "directed", then nodes/<column> and
/// edges/<column> in table order; the columns are moved, not copied. Every
/// failure is kDecode. Never polls: the table decoding does.
Result<std::vector<LogicalComponent>> decode_graph_tables(std::vector<LogicalComponent> nodes,
                                                          std::vector<LogicalComponent> edges,
                                                          bool directed);

}  // namespace vellumkite
