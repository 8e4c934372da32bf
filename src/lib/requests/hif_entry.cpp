// The request entry of "hif": one JSON document read against a HifRecipe.
#include "frame/option_readers.hpp"
#include "r_edge/interrupts.hpp"
#include "registration/recipe_key_list.hpp"
#include "requests/decoder_entries.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/hif_decoder.hpp"

namespace vellumkite::r {

namespace {

// The field must hold a string, which read_logical_type then turns into a type; a failure at any
// of the steps is returned as it is.
Result<LogicalType> read_id_type(SEXP options, std::string_view key) {
  VK_ASSIGN_OR_RETURN(SEXP field, get_field(options, key));
  VK_ASSIGN_OR_RETURN(std::string text, read_string(field));
  return read_logical_type(text);
}

// The attributes are read, and fail, before the weight.
Result<HifTableSpec> read_table_spec(SEXP options, std::string_view key) {
  HifTableSpec declaration;
  // Two levels are opened: the attributes are a sublist of the table, while the weight flag sits
  // beside them in the table itself.
  VK_ASSIGN_OR_RETURN(SEXP table, read_sublist(options, key));
  VK_ASSIGN_OR_RETURN(SEXP attributes, read_sublist(table, recipe_key::attributes));
  VK_ASSIGN_OR_RETURN(declaration.attributes,
                      read_column_declarations(attributes, "expected attribute column"));
  VK_ASSIGN_OR_RETURN(declaration.weight, read_flag(table, recipe_key::weight));
  return declaration;
}

// Fields are read in a fixed order that decides which failure is reported: with both a bad node id
// type and a bad incidence table, only the first is seen. A failure returns at once, so a
// half-filled recipe never reaches the decoder.
Result<HifRecipe> read_hif_recipe(SEXP options) {
  HifRecipe recipe;
  VK_ASSIGN_OR_RETURN(recipe.directed, read_flag(options, recipe_key::directed));
  VK_ASSIGN_OR_RETURN(recipe.node_id, read_id_type(options, recipe_key::node_id));
  VK_ASSIGN_OR_RETURN(recipe.edge_id, read_id_type(options, recipe_key::edge_id));
  VK_ASSIGN_OR_RETURN(recipe.nodes, read_table_spec(options, recipe_key::nodes));
  VK_ASSIGN_OR_RETURN(recipe.hyperedges, read_table_spec(options, recipe_key::hyperedges));
  VK_ASSIGN_OR_RETURN(recipe.incidences, read_table_spec(options, recipe_key::incidences));
  return recipe;
}

}  // namespace

// The artifact is opened before the options are read, so a failure to open it is reported ahead of
// a bad recipe.
DecodedComponents run_hif_entry(const DecodeInputs& inputs) {
  VK_ASSIGN_OR_RETURN(ArtifactStream stream,
                      open_artifact(inputs.paths[0], inputs.compressions[0], r_interrupt_poll()));
  VK_ASSIGN_OR_RETURN(HifRecipe recipe, read_hif_recipe(inputs.options));
  // The decoder is handed no interrupt poll of its own here; the only one goes to open_artifact.
  return decode_hif(std::move(stream), recipe);
}

}  // namespace vellumkite::r
