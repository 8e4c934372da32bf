// Decodes delimited text (comma-, semicolon- or tab-separated) into one
// vector component per declared column, in declared order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/column_declaration.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

struct DelimitedTextRecipe {
  std::vector<ColumnDeclaration> columns;
  /// Tab, comma or semicolon; the NUL it starts with is rejected by the check.
  char delimiter = '\0';
  /// Fields equal to one of these (after quote removal) are missing.
  std::vector<std::string> missing_values;
};

/// Rejects the recipe as a whole (UnsupportedDecoder) before any byte is read.
Status check_delimited_recipe(const DelimitedTextRecipe& recipe);

/// Version 1: a header line naming the columns, then data. Polls at entry,
/// every 1024 rows and at the end. The stream is released in every case.
Result<std::vector<LogicalComponent>> decode_delimited_text(ArtifactStream stream,
                                                            const DelimitedTextRecipe& recipe,
                                                            const InterruptPoll& interrupt_poll);

/// Version 3: `skip_lines` preamble lines, then a header only when `header`
/// is true, then data. Polls only while one record grows across buffer
/// refills (`growth_poll`); otherwise the caller does. The stream is
/// released in every case.
Result<std::vector<LogicalComponent>> decode_delimited_text_v3(
    ArtifactStream stream, const DelimitedTextRecipe& recipe, std::uint32_t skip_lines, bool header,
    const InterruptPoll& growth_poll = InterruptPoll());

}  // namespace vellumkite
