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

/// Rejects the recipe as a whole (kUnsupportedDecoder) before any byte is read.
Status check_delimited_recipe(const DelimitedTextRecipe& recipe);

/// What precedes the data, and when the decode polls for an interrupt. The
/// defaults are version 1's.
struct DelimitedTextOptions {
  enum class Polling {
    /// At entry, every RecordTyper::kRowsPerPoll rows, at the end, and while
    /// one record grows across buffer refills.
    kThroughout,
    /// Only while one record grows across buffer refills; the caller polls
    /// around the decode.
    kWhileRecordGrows,
  };

  /// Lines read, checked and discarded before the header or the data.
  std::uint32_t skip_lines = 0;
  /// Whether a line naming the columns precedes the data.
  bool header = true;
  Polling polling = Polling::kThroughout;
};

/// `skip_lines` preamble lines, then a header when `header` is set, then
/// data, polling as `options.polling` says. The stream is released in every
/// case.
Result<std::vector<LogicalComponent>> decode_delimited_text(ArtifactStream stream,
                                                            const DelimitedTextRecipe& recipe,
                                                            const DelimitedTextOptions& options,
                                                            const InterruptPoll& interrupt_poll);

/// Version 1: the default options; a header line naming the columns, then
/// data.
Result<std::vector<LogicalComponent>> decode_delimited_text(ArtifactStream stream,
                                                            const DelimitedTextRecipe& recipe,
                                                            const InterruptPoll& interrupt_poll);

/// Version 3: `skip_lines` and `header` as given, polling only while a
/// record grows (`growth_poll`).
Result<std::vector<LogicalComponent>> decode_delimited_text_v3(
    ArtifactStream stream, const DelimitedTextRecipe& recipe, std::uint32_t skip_lines, bool header,
    const InterruptPoll& growth_poll = InterruptPoll());

}  // namespace vellumkite
