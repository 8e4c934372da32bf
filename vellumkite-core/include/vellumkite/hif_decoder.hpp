// Decodes a hypergraph written as one HIF JSON document (nodes, hyperedges
// and the incidences between them) strictly against a recipe.
#pragma once

#include <vector>

#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/column_declaration.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// The columns that one table takes from its rows beyond the fixed ones.
struct HifTableSpec {
  bool weight = false;                        ///< rows carry a "weight" number
  std::vector<ColumnDeclaration> attributes;  ///< declared attribute columns, in order
};

/// What the document must hold; every value still comes from the document.
struct HifRecipe {
  bool directed = false;                      ///< "network-type" says "directed"
  LogicalType node_id = LogicalType::kInt64;  ///< node IDs and the incidences' node references
  LogicalType edge_id = LogicalType::kInt64;  ///< hyperedge IDs and the incidences' references
  HifTableSpec nodes;
  HifTableSpec hyperedges;
  HifTableSpec incidences;
};

/// Reads the whole document, releases the stream, then checks it and returns
/// "directed", nodes/..., hyperedges/... and incidences/... columns, rows in
/// document order (entities that only incidences name come after the listed
/// ones). Every failure is kDecode but the stream's own, which come back as
/// the stream gave them (an interrupt taken while a FIFO is waited on stays
/// kInterrupted). Never polls itself: a large document is read and checked in
/// one stretch.
Result<std::vector<LogicalComponent>> decode_hif(ArtifactStream stream, const HifRecipe& recipe);

}  // namespace vellumkite
