// The LIBSVM decoder, alone and as a training/test pair, under a recipe
// drawn from the input, against a plain decoder that reads every feature
// token by the general rules. The core reads most tokens through two faster
// readers that must agree with those rules on every token they accept.
//
// Input:
//   byte 0: bits 0-2 feature count (from a table that includes the refused
//           0 and 2^53), bits 3-4 label type (int64 and float64 accepted),
//           bit 5 a refused target name, bit 6 the pair decoder;
//   bytes 1-2: the second stream shape and the poll to interrupt at;
//   bytes 3-4: the size of the pair's test artifact, cut from the end;
//   then the artifact.
#include <string>
#include <vector>

#include "delimited_reference.hpp"
#include "fuzz_support.hpp"
#include "vellumkite/libsvm_decoder.hpp"

namespace vellumkite::fuzz {
namespace {

using Components = std::vector<LogicalComponent>;

// Space and tab are the only separators within a record; every other byte belongs to a token.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads one "index:value" token such as "3:0.5". previous is the last index of the same record, or
// 0 at its start, which no valid index equals. The order of the checks decides which message a
// token with several faults gets: "0:x" reports the index, not the value.
Status plain_feature(std::string_view token, std::uint64_t previous, std::uint64_t feature_count,
                     std::uint64_t& index, double& value) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return Failure::decode("invalid feature token");
  const std::string_view digits = token.substr(0, colon);
  // A lone "0" is well formed here and is refused later as out of range, whereas "01" is
  // malformed.
  bool well_formed = !digits.empty() && (digits.size() == 1 || digits[0] != '0');
  for (char c : digits) well_formed = well_formed && c >= '0' && c <= '9';
  if (!well_formed) return Failure::decode("invalid feature index");
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so stoull below
  // cannot throw. A longer index without leading zeros exceeds any accepted feature count anyway.
  if (digits.size() > 19) return Failure::decode("feature index is out of range");
  index = std::stoull(std::string(digits));
  if (index == 0 || index > feature_count) return Failure::decode("feature index is out of range");
  if (index == previous) return Failure::decode("duplicate feature index");
  if (index < previous) return Failure::decode("feature indices must be strictly increasing");
  // The value is everything after the first colon, so in "1:2:3" the parser is given "2:3" and
  // refuses it.
  Result<double> parsed = parse_float64(token.substr(colon + 1), LeadingPlus::kAccepted);
  if (!parsed.ok()) return Failure::decode("invalid feature value: " + parsed.failure().message);
  // The comparison also holds for -0.0 and for values that underflow to zero.
  if (*parsed == 0.0) return Failure::decode("stored sparse zero is invalid");
  value = *parsed;
  return Status();
}

// Builds the sparse matrix by rows: the entries of row r lie between row_offsets[r] and
// row_offsets[r + 1]. The records "1 2:0.5 4:1" and "0" give offsets 0, 2, 2, column indices 1, 3
// and labels 1, 0.
Result<Components> plain_libsvm(std::string_view bytes, const LibsvmRecipe& recipe) {
  // The recipe is judged before any input, so a bad recipe wins over bad bytes. The target may not
  // be called "features", as that is the name of the matrix component.
  if (recipe.feature_count == 0 || recipe.feature_count > (std::uint64_t{1} << 53) - 1 ||
      recipe.target_name.empty() || recipe.target_name == "features" ||
      (recipe.label_type != LogicalType::kFloat64 && recipe.label_type != LogicalType::kInt64)) {
    return Failure::unsupported("invalid LIBSVM recipe");
  }
  LogicalComponent features;
  features.name = "features";
  features.kind = ComponentKind::kSparseMatrix;
  features.columns = recipe.feature_count;
  features.row_offsets = {0};
  features.values = Float64Values();
  LogicalComponent labels = LogicalComponent::vector(recipe.target_name, recipe.label_type);
  const std::vector<std::string_view> lines = plain_lines(bytes);
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    const std::string_view line = lines[number - 1];
    VK_TRY(plain_record_check(line, number));
    // The emptiness test must come first, since line[0] does not exist on an empty line. Past this
    // check the label has at least one character.
    if (line.empty() || is_blank(line[0])) {
      return Failure::decode("LIBSVM records must be nonblank without leading whitespace");
    }
    std::size_t p = 0;
    while (p < line.size() && !is_blank(line[p])) ++p;
    const std::string label(line.substr(0, p));
    if (recipe.label_type == LogicalType::kInt64) {
      Result<std::int64_t> value = parse_int64(label, LeadingPlus::kAccepted);
      if (!value.ok()) return Failure::decode("invalid LIBSVM label: " + value.failure().message);
      std::get<Int64Values>(labels.values).push_back(*value);
    } else {
      Result<double> value = parse_float64(label, LeadingPlus::kAccepted);
      if (!value.ok()) return Failure::decode("invalid LIBSVM label: " + value.failure().message);
      std::get<Float64Values>(labels.values).push_back(*value);
    }
    labels.valid.push_back(1);
    // Indices must increase only within a record, so the comparison starts afresh on each line.
    std::uint64_t previous = 0;
    for (;;) {
      while (p < line.size() && is_blank(line[p])) ++p;
      // Blanks after the last token are accepted; only leading ones are refused.
      if (p == line.size()) break;
      const std::size_t start = p;
      while (p < line.size() && !is_blank(line[p])) ++p;
      std::uint64_t index = 0;
      double value = 0;
      VK_TRY(plain_feature(line.substr(start, p - start), previous, recipe.feature_count, index,
                           value));
      // Indices are 1-based in the text and 0-based in the matrix.
      features.column_indices.push_back(index - 1);
      std::get<Float64Values>(features.values).push_back(value);
      previous = index;
    }
    // Pushed for every record, even one without features, so there is always one more offset than
    // rows.
    features.row_offsets.push_back(features.column_indices.size());
  }
  features.rows = lines.size();
  Components components;
  // Features first, then labels: check_libsvm walks the components in pairs and relies on this
  // order.
  components.push_back(std::move(features));
  components.push_back(std::move(labels));
  return components;
}

Result<Components> plain_libsvm_split(std::string_view train, std::string_view test,
                                      const LibsvmRecipe& recipe) {
  // The training part is decoded first, so its failure is the one reported when both parts are
  // bad.
  VK_ASSIGN_OR_RETURN(Components components, plain_libsvm(train, recipe));
  VK_ASSIGN_OR_RETURN(Components tested, plain_libsvm(test, recipe));
  // The prefixes keep the four names distinct: train_features and test_features, and likewise for
  // the target.
  for (LogicalComponent& component : components) component.name.insert(0, "train_");
  for (LogicalComponent& component : tested) {
    component.name.insert(0, "test_");
    components.push_back(std::move(component));
  }
  return components;
}

// Decodes the same bytes with the plain stream shape, with another shape and with the plain
// decoder, and requires one outcome. After a success it checks the structure, the number of polls
// and an interrupt. settings must yield the shape before the byte that picks the poll.
void check_libsvm(std::string_view bytes, std::string_view test, bool split,
                  const LibsvmRecipe& recipe, FuzzInput& settings) {
  const StreamShape shape = other_shape(settings);
  const auto decode = [&](StreamShape with, const InterruptPoll& interrupt_poll) {
    if (!split) return decode_libsvm(stream_of(bytes, with), recipe, interrupt_poll);
    return decode_libsvm_split(stream_of(bytes, with), stream_of(test, with), recipe,
                               interrupt_poll);
  };
  CountingPoll counter;
  const Result<Components> decoded = decode(kStreamShapes[0], counter.callback());
  // The reshaped decode gets an empty poll, so the counter holds the calls of the first decode
  // alone.
  require_same_outcome(decoded, decode(shape, InterruptPoll()),
                       "the decode does not depend on the stream's shape");
  const Result<Components> expected =
      split ? plain_libsvm_split(bytes, test, recipe) : plain_libsvm(bytes, recipe);
  require_same_outcome(decoded, expected, "the decode agrees with the plain decoder");
  if (!decoded.ok()) {
    check_failure(decoded.failure(),
                  {FailureCategory::kUnsupportedDecoder, FailureCategory::kDecode});
    return;
  }
  const Components& components = decoded.value();
  std::uint64_t records = 0;
  // Steps by two because each part contributes a matrix and its labels: one pair, or two for a
  // split.
  for (std::size_t i = 0; i < components.size(); i += 2) {
    const LogicalComponent& features = components[i];
    FUZZ_REQUIRE(features.kind == ComponentKind::kSparseMatrix, "features are a sparse matrix");
    FUZZ_REQUIRE(features.columns == recipe.feature_count, "one column per feature");
    check_vector(components[i + 1], features.rows);
    records += features.rows;
  }
  check_encodable(components);

  // Each decode polls at entry, after every 1024th record and at the end.
  const std::uint64_t train_rows = components[0].rows;
  // The two parts are divided separately because each decode counts its own records. With 1500
  // training and 600 test records there are 4 + 1 + 0 = 5 polls, while dividing the sum of 2100
  // would give 6.
  const std::uint64_t expected_polls =
      split ? 4 + train_rows / 1024 + (records - train_rows) / 1024 : 2 + records / 1024;
  FUZZ_REQUIRE(counter.calls() == expected_polls, "the decoder polls where it says");
  // Picks a poll from 1 to calls(). The check above ensures at least two calls, so the remainder
  // is defined; with 2 calls, a byte of 7 picks 1 + 1 = 2.
  CountingPoll interrupting(1 + settings.byte() % counter.calls());
  const Result<Components> interrupted = decode(kStreamShapes[0], interrupting.callback());
  FUZZ_REQUIRE(!interrupted.ok() && interrupted.failure().category == FailureCategory::kInterrupted,
               "an interrupt at any poll ends the decode");
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  // Eight entries for three bits, and four label types for two, so every index drawn from the
  // recipe byte is in range.
  static constexpr std::uint64_t kFeatureCounts[] = {
      10, 1, 3, 100, 1000000, (std::uint64_t{1} << 53) - 1, 0, std::uint64_t{1} << 53};
  static constexpr LogicalType kLabelTypes[] = {LogicalType::kFloat64, LogicalType::kInt64,
                                                LogicalType::kString, LogicalType::kBool};
  fuzz::FuzzInput input(data, size);
  const std::uint8_t recipe_byte = input.byte();
  LibsvmRecipe recipe;
  recipe.feature_count = kFeatureCounts[recipe_byte & 7];
  recipe.label_type = kLabelTypes[(recipe_byte >> 3) & 3];
  // Bit 5 asks for a refused name and bit 7 chooses which one; without bit 5, bit 7 has no effect.
  // The byte 0x48 gives 10 features, int64 labels, the target "label" and the pair decoder.
  recipe.target_name = (recipe_byte & 0x20) ? ((recipe_byte & 0x80) ? "features" : "") : "label";
  const bool split = (recipe_byte & 0x40) != 0;
  // The settings get a reader of their own, so what check_libsvm draws from them cannot shift
  // where the artifact starts.
  const std::string_view settings_bytes = input.take(2);
  fuzz::FuzzInput settings(reinterpret_cast<const std::uint8_t*>(settings_bytes.data()),
                           settings_bytes.size());
  // Read even when there is no split, so the artifact starts at the same offset in both modes.
  const std::size_t test_size = input.u16();
  const std::string_view artifact = input.rest();
  // Capping the test size keeps the subtraction from wrapping. For an artifact of 10 bytes, a test
  // size of 4 cuts at 6, and a test size of 500 cuts at 0, which leaves the training part empty.
  const std::size_t cut = artifact.size() - std::min(test_size, artifact.size());
  if (split) {
    fuzz::check_libsvm(artifact.substr(0, cut), artifact.substr(cut), true, recipe, settings);
  } else {
    fuzz::check_libsvm(artifact, {}, false, recipe, settings);
  }
  return 0;
}
