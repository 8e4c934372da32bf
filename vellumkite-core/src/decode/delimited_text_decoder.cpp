/*
 * Decodes delimited text into one typed column per column the recipe declares. The recipe is
 * checked first; then a single record reader passes over the preamble, the optional header and the
 * data records in that order, each stage starting where the last one stopped. Data records go to a
 * typer that fills the columns, and the first failure ends the decode. The public entry points
 * differ only in the options they choose, and meet in one function that releases the stream
 * whatever the outcome.
 */
#include "vellumkite/delimited_text_decoder.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "decode/missing_value_set.hpp"
#include "decode/record_reader.hpp"
#include "decode/record_typer.hpp"
#include "decode/split_fields.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

using Components = std::vector<LogicalComponent>;

// Stops at the first repeat. The set holds views, so `key` must return a view into the item
// itself, not into a temporary.
template <typename Items, typename Key>
bool has_duplicate(const Items& items, Key key) {
  std::unordered_set<std::string_view> seen;
  for (const auto& item : items) {
    if (!seen.insert(key(item)).second) return true;
  }
  return false;
}

// Consumes one record, so it must run after the preamble and before the data. Names must match
// exactly and by position: for columns a and b, the header "b,a" is a mismatch.
Status check_header(RecordReader& reader, const DelimitedTextRecipe& recipe) {
  Result<std::optional<Record>> header = reader.read_record();
  if (!header.ok()) return std::move(header).failure();
  if (!header->has_value()) return message_failure(MessageId::delimited_empty);
  FieldList names;
  VK_TRY(split_fields((*header)->text, recipe.delimiter, recipe.columns.size(), names));
  // Starting from the count keeps recipe.columns[i] in range in the loop below.
  bool matches = names.fields.size() == recipe.columns.size();
  for (std::size_t i = 0; matches && i < names.fields.size(); ++i) {
    matches = names.fields[i] == recipe.columns[i].name;
  }
  if (!matches) return message_failure(MessageId::header_mismatch);
  return Status();
}

Result<Components> decode_data_records(RecordReader& reader, const DelimitedTextRecipe& recipe,
                                       const MissingValueSet& missing_values,
                                       const InterruptPoll* row_poll,
                                       std::optional<std::uint64_t> artifact_bytes) {
  Components columns;
  columns.reserve(recipe.columns.size());
  for (const ColumnDeclaration& column : recipe.columns) {
    columns.push_back(LogicalComponent::vector(column.name, column.type));
  }
  // The columns exist, in recipe order, before the typer is given them, and finish() must run
  // before they are returned.
  RecordTyper typer(columns, recipe.delimiter, missing_values, row_poll, artifact_bytes);
  for (;;) {
    Result<std::optional<Record>> record = reader.read_record_in_place();
    if (!record.ok()) return std::move(record).failure();
    // No record without a failure means the input has ended.
    if (!record->has_value()) break;
    VK_TRY(typer.type_record(**record));
  }
  typer.finish();
  return columns;
}

Result<Components> decode_records(ArtifactStream& stream, const DelimitedTextRecipe& recipe,
                                  const DelimitedTextOptions& options,
                                  const InterruptPoll& interrupt_poll) {
  const bool polls_throughout = options.polling == DelimitedTextOptions::Polling::kThroughout;
  // Polling comes before the recipe check, so an interrupt already pending is reported ahead of a
  // bad recipe.
  if (polls_throughout) VK_TRY(poll(interrupt_poll));
  VK_TRY(check_delimited_recipe(recipe));
  MissingValueSet missing_values(recipe.missing_values);
  // The reader gets the poll under either polling mode; the mode governs only the polls made here
  // and the one handed to the typer.
  RecordReader reader(stream, recipe.delimiter, &interrupt_poll);
  // Preamble lines pass the record checks but are neither split nor typed.
  for (std::uint32_t line = 0; line < options.skip_lines; ++line) {
    Result<std::optional<Record>> skipped = reader.read_record();
    if (!skipped.ok()) return std::move(skipped).failure();
    // With skip_lines 3 and two records, the third read ends here. With exactly three, the loop
    // passes, and a header, if asked for, then fails as delimited_empty.
    if (!skipped->has_value()) return message_failure(MessageId::ended_in_preamble);
  }
  if (options.header) VK_TRY(check_header(reader, recipe));
  Result<Components> columns =
      decode_data_records(reader, recipe, missing_values,
                          polls_throughout ? &interrupt_poll : nullptr, stream.size_hint());
  // Returned before the last poll, so that an interrupt does not replace the decode's own failure.
  if (!columns.ok()) return columns;
  if (polls_throughout) VK_TRY(poll(interrupt_poll));
  return columns;
}

}  // namespace

// An empty list of missing values is accepted, but an empty list of columns is not. Every
// rejection gives the same message, whichever condition caused it.
Status check_delimited_recipe(const DelimitedTextRecipe& recipe) {
  const char d = recipe.delimiter;
  const bool rejected =
      (d != '\t' && d != ',' && d != ';') || recipe.columns.empty() ||
      std::any_of(recipe.columns.begin(), recipe.columns.end(),
                  [](const ColumnDeclaration& column) { return column.name.empty(); }) ||
      has_duplicate(
          recipe.columns,
          [](const ColumnDeclaration& column) { return std::string_view(column.name); }) ||
      has_duplicate(recipe.missing_values,
                    [](const std::string& value) { return std::string_view(value); });
  if (rejected) return message_failure(MessageId::invalid_delimited_recipe);
  return Status();
}

// Takes the stream over by value. The outcome is held in `columns` while the stream is released,
// so success and failure both pass through release().
Result<Components> decode_delimited_text(ArtifactStream stream, const DelimitedTextRecipe& recipe,
                                         const DelimitedTextOptions& options,
                                         const InterruptPoll& interrupt_poll) {
  Result<Components> columns = decode_records(stream, recipe, options, interrupt_poll);
  stream.release();
  return columns;
}

Result<Components> decode_delimited_text(ArtifactStream stream, const DelimitedTextRecipe& recipe,
                                         const InterruptPoll& interrupt_poll) {
  return decode_delimited_text(std::move(stream), recipe, DelimitedTextOptions(), interrupt_poll);
}

// Polls only from within the record reader: this mode drops the polls at the start and end of the
// decode and passes the typer a null one.
Result<Components> decode_delimited_text_v3(ArtifactStream stream,
                                            const DelimitedTextRecipe& recipe,
                                            std::uint32_t skip_lines, bool header,
                                            const InterruptPoll& growth_poll) {
  const DelimitedTextOptions options{skip_lines, header,
                                     DelimitedTextOptions::Polling::kWhileRecordGrows};
  return decode_delimited_text(std::move(stream), recipe, options, growth_poll);
}

}  // namespace vellumkite
