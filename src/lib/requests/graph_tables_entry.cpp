// The request entry of "graph-tables": a node table and an edge table, each
// read as delimited text with its own recipe, then checked as one graph.
#include "frame/option_readers.hpp"
#include "r_edge/interrupts.hpp"
#include "registration/recipe_key_list.hpp"
#include "requests/decoder_entries.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/delimited_text_decoder.hpp"
#include "vellumkite/graph_tables_decoder.hpp"

namespace vellumkite::r {

namespace {

// Opens one table's artifact, then reads its recipe from the sublist `key`:
// the node table is decoded and released before the edge artifact is opened.
DecodedComponents decode_table(const DecodeInputs& inputs, std::size_t position,
                               std::string_view key) {
  VK_ASSIGN_OR_RETURN(
      ArtifactStream stream,
      open_artifact(inputs.paths[position], inputs.compressions[position], r_interrupt_poll()));
  VK_ASSIGN_OR_RETURN(SEXP options, read_sublist(inputs.options, key));
  VK_ASSIGN_OR_RETURN(DelimitedTextRecipe recipe, read_delimited_recipe(options));
  return decode_delimited_text(std::move(stream), recipe, r_interrupt_poll());
}

}  // namespace

DecodedComponents run_graph_tables_entry(const DecodeInputs& inputs) {
  VK_ASSIGN_OR_RETURN(std::vector<LogicalComponent> nodes,
                      decode_table(inputs, 0, recipe_key::nodes));
  VK_ASSIGN_OR_RETURN(std::vector<LogicalComponent> edges,
                      decode_table(inputs, 1, recipe_key::edges));
  VK_ASSIGN_OR_RETURN(bool directed, read_flag(inputs.options, recipe_key::directed));
  return decode_graph_tables(std::move(nodes), std::move(edges), directed);
}

}  // namespace vellumkite::r
