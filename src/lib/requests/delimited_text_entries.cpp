// The request entries of the two delimited-text decoders, and the reader of
// the recipe they share with each table of "graph-tables".
#include <limits>

#include "frame/option_readers.hpp"
#include "r_edge/interrupts.hpp"
#include "registration/recipe_key_list.hpp"
#include "requests/decoder_entries.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/delimited_text_decoder.hpp"

namespace vellumkite::r {

// The first field that fails ends the read, so a list with several bad fields reports only the
// earliest. The caller chooses the list: the delimited-text entries pass their whole options,
// while "graph-tables" passes one table's sublist.
Result<DelimitedTextRecipe> read_delimited_recipe(SEXP options) {
  DelimitedTextRecipe recipe;
  VK_ASSIGN_OR_RETURN(SEXP columns, get_field(options, recipe_key::columns));
  // NULL goes on to the column reader just as a list does; a value of another type is refused
  // here.
  if (TYPEOF(columns) != VECSXP && columns != R_NilValue) {
    return Failure::integrity("expected columns");
  }
  VK_ASSIGN_OR_RETURN(recipe.columns, read_column_declarations(columns, "invalid column"));

  VK_ASSIGN_OR_RETURN(SEXP delimiter_field, get_field(options, recipe_key::delimiter));
  VK_ASSIGN_OR_RETURN(std::string delimiter, read_string(delimiter_field));
  // The size counts bytes, so an empty string is refused, and so is a single character that UTF-8
  // encodes in two or more.
  if (delimiter.size() != 1) return Failure::integrity("invalid delimiter");
  recipe.delimiter = delimiter[0];

  VK_ASSIGN_OR_RETURN(SEXP missing, get_field(options, recipe_key::missing_values));
  // NULL leaves the recipe with no missing-value texts.
  if (missing != R_NilValue) {
    VK_ASSIGN_OR_RETURN(std::vector<std::string_view> texts, read_strings(missing));
    // The views are copied into strings the recipe owns, so it does not depend on the storage
    // behind them.
    recipe.missing_values.assign(texts.begin(), texts.end());
  }
  return recipe;
}

DecodedComponents run_delimited_text_entry(const DecodeInputs& inputs) {
  VK_ASSIGN_OR_RETURN(ArtifactStream stream,
                      open_artifact(inputs.paths[0], inputs.compressions[0], r_interrupt_poll()));
  // On a bad recipe the stream is released here, when it goes out of scope.
  VK_ASSIGN_OR_RETURN(DelimitedTextRecipe recipe, read_delimited_recipe(inputs.options));
  return decode_delimited_text(std::move(stream), recipe, r_interrupt_poll());
}

// Both layout options are checked before the artifact is opened, so a bad one is reported ahead of
// a file that fails to open; a bad column or delimiter is reported after it.
DecodedComponents run_delimited_text_v3_entry(const DecodeInputs& inputs) {
  VK_ASSIGN_OR_RETURN(bool header, read_flag(inputs.options, recipe_key::header));
  VK_ASSIGN_OR_RETURN(std::uint64_t skip_lines,
                      read_dimension(inputs.options, recipe_key::skip_lines));
  // The decoder takes 32 bits. Without this check the cast below would wrap: 4294967296 would
  // become 0 and skip no lines, while 4294967295 still passes.
  if (skip_lines > std::numeric_limits<std::uint32_t>::max()) {
    return Failure::integrity("skip_lines exceeds uint32");
  }
  VK_TRY(poll_interrupt());
  VK_ASSIGN_OR_RETURN(ArtifactStream stream,
                      open_artifact(inputs.paths[0], inputs.compressions[0], r_interrupt_poll()));
  VK_ASSIGN_OR_RETURN(DelimitedTextRecipe recipe, read_delimited_recipe(inputs.options));
  VK_ASSIGN_OR_RETURN(
      std::vector<LogicalComponent> components,
      decode_delimited_text_v3(std::move(stream), recipe, static_cast<std::uint32_t>(skip_lines),
                               header, r_interrupt_poll()));
  // An interrupt that arrived while decoding discards the components.
  VK_TRY(poll_interrupt());
  return components;
}

}  // namespace vellumkite::r
