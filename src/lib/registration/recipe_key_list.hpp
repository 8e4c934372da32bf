// The keys that the decoders' request entries read from a recipe: the one
// list from which the entries name their keys (recipe_key::columns, ...) and
// the R package's table of known keys is generated, so that R code can refuse
// a key no decoder reads instead of letting the decoder ignore it.
//
//   KEY(name)                  a key some entry reads
//   DECODER(decoder, keys...)  the keys of one decoder's recipe
//   TABLE(decoder, keys...)    the keys of each table's sublist in that
//                              decoder's recipe
#pragma once

// clang-format off
#define VK_RECIPE_KEY_LIST(KEY)                                                          \
  KEY(columns) KEY(delimiter) KEY(missing_values) KEY(header) KEY(skip_lines)           \
  KEY(label_type) KEY(feature_count) KEY(target_name)                                   \
  KEY(directed) KEY(node_id) KEY(edge_id) KEY(nodes) KEY(edges) KEY(hyperedges)         \
  KEY(incidences) KEY(attributes) KEY(weight)

#define VK_DECODER_KEY_LIST(DECODER, TABLE)                                              \
  DECODER("delimited-text", columns, delimiter, missing_values)                         \
  DECODER("delimited-text-v3", columns, delimiter, missing_values, header, skip_lines)  \
  DECODER("libsvm", label_type, feature_count, target_name)                             \
  DECODER("libsvm-split", label_type, feature_count, target_name)                       \
  DECODER("hif", directed, node_id, edge_id, nodes, hyperedges, incidences)             \
  DECODER("graph-tables", nodes, edges, directed)                                       \
  TABLE("hif", attributes, weight)                                                        \
  TABLE("graph-tables", columns, delimiter, missing_values)
// clang-format on

namespace vellumkite::r::recipe_key {

#define VK_RECIPE_KEY_NAME(name) constexpr const char* name = #name;
VK_RECIPE_KEY_LIST(VK_RECIPE_KEY_NAME)
#undef VK_RECIPE_KEY_NAME

}  // namespace vellumkite::r::recipe_key
