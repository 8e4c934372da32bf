// The request entries of the LIBSVM decoders: one artifact, or a training and
// a test artifact read with one recipe.
#include "frame/option_readers.hpp"
#include "r_edge/interrupts.hpp"
#include "registration/recipe_key_list.hpp"
#include "requests/decoder_entries.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/libsvm_decoder.hpp"

namespace vellumkite::r {

namespace {

// Read in the order label type, feature count, target name. What the values
// must be (a nonzero width, a usable target name) is the decoder's check.
Result<LibsvmRecipe> read_libsvm_recipe(SEXP options) {
  LibsvmRecipe recipe;
  VK_ASSIGN_OR_RETURN(SEXP label_field, get_field(options, recipe_key::label_type));
  VK_ASSIGN_OR_RETURN(std::string label_type, read_string(label_field));
  if (label_type == "float64") {
    recipe.label_type = LogicalType::kFloat64;
  } else if (label_type == "int64") {
    recipe.label_type = LogicalType::kInt64;
  } else {
    return Failure::integrity("unsupported label type");
  }
  VK_ASSIGN_OR_RETURN(recipe.feature_count, read_dimension(options, recipe_key::feature_count));
  VK_ASSIGN_OR_RETURN(SEXP target_field, get_field(options, recipe_key::target_name));
  VK_ASSIGN_OR_RETURN(recipe.target_name, read_string(target_field));
  return recipe;
}

}  // namespace

DecodedComponents run_libsvm_entry(const DecodeInputs& inputs) {
  VK_ASSIGN_OR_RETURN(ArtifactStream stream,
                      open_artifact(inputs.paths[0], inputs.compressions[0], r_interrupt_poll()));
  VK_ASSIGN_OR_RETURN(LibsvmRecipe recipe, read_libsvm_recipe(inputs.options));
  return decode_libsvm(std::move(stream), recipe, r_interrupt_poll());
}

DecodedComponents run_libsvm_split_entry(const DecodeInputs& inputs) {
  // Both artifacts are opened before the recipe is read, so a missing test
  // file is reported ahead of a bad option.
  VK_ASSIGN_OR_RETURN(ArtifactStream train,
                      open_artifact(inputs.paths[0], inputs.compressions[0], r_interrupt_poll()));
  VK_ASSIGN_OR_RETURN(ArtifactStream test,
                      open_artifact(inputs.paths[1], inputs.compressions[1], r_interrupt_poll()));
  VK_ASSIGN_OR_RETURN(LibsvmRecipe recipe, read_libsvm_recipe(inputs.options));
  return decode_libsvm_split(std::move(train), std::move(test), recipe, r_interrupt_poll());
}

}  // namespace vellumkite::r
