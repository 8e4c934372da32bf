// The LIBSVM decode: records come checked from the record reader, and each
// record's tokens go straight into the compressed sparse rows, so memory
// follows the stored values and the records, never the feature count.
#include "vellumkite/libsvm_decoder.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "token_scan.hpp"
#include "decode/record_reader.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {

namespace {

using Components = std::vector<LogicalComponent>;

// The largest count of which every index is an exact double on the R side.
constexpr std::uint64_t kMaxFeatureCount = (std::uint64_t{1} << 53) - 1;
constexpr std::uint64_t kRecordsPerPoll = 1024;
// Nineteen digits always fit 64 bits; longer indices are out of range.
constexpr std::size_t kMaxIndexDigits = 19;
constexpr std::string_view kFeaturesName = "features";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) ++p;
  return p;
}

const char* find_blank(const char* p, const char* end) {
  while (p != end && !is_blank(*p)) ++p;
  return p;
}

Failure index_out_of_range() { return Failure::decode("feature index is out of range"); }

Status check_recipe(const LibsvmRecipe& recipe) {
  const bool rejected =
      recipe.feature_count == 0 || recipe.feature_count > kMaxFeatureCount ||
      recipe.target_name.empty() || recipe.target_name == kFeaturesName ||
      (recipe.label_type != LogicalType::Float64 && recipe.label_type != LogicalType::Int64);
  if (rejected) return Failure::unsupported("invalid LIBSVM recipe");
  return Status();
}

// The feature matrix and the label column under construction.
class LibsvmBuilder {
 public:
  explicit LibsvmBuilder(const LibsvmRecipe& recipe)
      : feature_count_(recipe.feature_count),
        labels_(LogicalComponent::vector(recipe.target_name, recipe.label_type)) {
    features_.name = std::string(kFeaturesName);
    features_.kind = ComponentKind::SparseMatrix;
    features_.columns = recipe.feature_count;
    features_.row_offsets.push_back(0);
    features_.values = Float64Values();
  }

  /// Appends one record as a row and a label, or fails; after a failure the
  /// builder is to be discarded.
  Status add_record(std::string_view text);

  Components finish(std::uint64_t record_count) && {
    features_.rows = record_count;
    labels_.valid.assign(record_count, 1);
    Components components;
    components.reserve(2);
    components.push_back(std::move(features_));
    components.push_back(std::move(labels_));
    return components;
  }

 private:
  Status add_label(std::string_view token);
  Status add_feature(std::string_view token);
  const char* add_plain_feature(const char* p, const char* end);

  Float64Values& values() { return *std::get_if<Float64Values>(&features_.values); }

  void append(std::uint64_t index, double value) {
    features_.column_indices.push_back(index - 1);
    values().push_back(value);
    previous_index_ = index;
  }

  const std::uint64_t feature_count_;
  LogicalComponent features_;
  LogicalComponent labels_;
  // The index of the record's last feature; 0, below every index that is
  // accepted, before its first one, so the first is compared with nothing.
  std::uint64_t previous_index_ = 0;
};

// Nearly every token is digits, a colon and a number ended by a blank or the
// record's end, and valid: read so, its digits are scanned once and no
// token end is searched for first. Returns the token's end after appending
// it, or nullptr, having appended nothing, for anything else; add_feature
// then takes the token from its start and gives any failure its message.
// Inlined: it runs once per stored value.
__attribute__((always_inline)) inline const char* LibsvmBuilder::add_plain_feature(
    const char* p, const char* end) {
  const char* const index_text = p;
  std::uint64_t index = 0;
  const std::size_t digit_count = token_scan::read_digits(p, end, index);
  if (digit_count == 0 || digit_count > kMaxIndexDigits ||
      (digit_count > 1 && *index_text == '0') || p == end || *p != ':') {
    return nullptr;
  }
  // Index 0 falls here too, as previous_index_ is never below 0.
  if (index <= previous_index_ || index > feature_count_) return nullptr;
  const char* const value_text = p + 1;
  const token_scan::Float64Scan scan =
      token_scan::scan_float64(value_text, end, LeadingPlus::Accepted);
  // The scan stops at the first byte outside the grammar, so one that
  // stops at a blank or the end has read the whole value text.
  if (!scan.well_formed || (scan.stop != end && !is_blank(*scan.stop))) return nullptr;
  double value;
  if (!token_scan::convert_exactly(scan, value) &&
      token_scan::convert_scanned_float64(scan, value_text, value) != TokenOutcome::Ok) {
    return nullptr;
  }
  if (value == 0.0) return nullptr;
  append(index, value);
  return scan.stop;
}

Status LibsvmBuilder::add_record(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end || is_blank(*p)) {
    return Failure::decode("LIBSVM records must be nonblank without leading whitespace");
  }
  const char* const label_end = find_blank(p, end);
  VK_TRY(add_label(std::string_view(p, label_end - p)));
  previous_index_ = 0;
  for (p = skip_blanks(label_end, end); p != end; p = skip_blanks(p, end)) {
    const char* stop = add_plain_feature(p, end);
    if (stop == nullptr) {
      stop = find_blank(p, end);
      VK_TRY(add_feature(std::string_view(p, stop - p)));
    }
    p = stop;
  }
  features_.row_offsets.push_back(values().size());
  return Status();
}

Status LibsvmBuilder::add_label(std::string_view token) {
  Status appended = append_token(labels_, token, true, LeadingPlus::Accepted);
  if (appended.ok()) return appended;
  Failure failure = std::move(appended).failure();
  failure.message.insert(0, "invalid LIBSVM label: ");
  return failure;
}

// Every check in its fixed order: the index's before the value's.
Status LibsvmBuilder::add_feature(std::string_view token) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return Failure::decode("invalid feature token");
  VK_ASSIGN_OR_RETURN(const std::uint64_t index, parse_feature_index(token.substr(0, colon)));
  if (index == 0 || index > feature_count_) return index_out_of_range();
  if (index == previous_index_) return Failure::decode("duplicate feature index");
  if (index < previous_index_) {
    return Failure::decode("feature indices must be strictly increasing");
  }
  Result<double> value = parse_float64(token.substr(colon + 1), LeadingPlus::Accepted);
  if (!value.ok()) return Failure::decode("invalid feature value: " + value.failure().message);
  if (*value == 0.0) return Failure::decode("stored sparse zero is invalid");
  append(index, *value);
  return Status();
}

Result<Components> decode_records(ArtifactStream& stream, const LibsvmRecipe& recipe,
                                  const InterruptPoll& interrupt_poll) {
  VK_TRY(poll(interrupt_poll));
  VK_TRY(check_recipe(recipe));
  LibsvmBuilder builder(recipe);
  RecordReader reader(stream);
  for (;;) {
    Result<std::optional<Record>> record = reader.read_record();
    if (!record.ok()) return std::move(record).failure();
    if (!record->has_value()) break;
    VK_TRY(builder.add_record((*record)->text));
    if (reader.record_count() % kRecordsPerPoll == 0) VK_TRY(poll(interrupt_poll));
  }
  VK_TRY(poll(interrupt_poll));
  return std::move(builder).finish(reader.record_count());
}

void prefix_names(Components& components, std::string_view prefix) {
  for (LogicalComponent& component : components) component.name.insert(0, prefix);
}

}  // namespace

Result<std::uint64_t> parse_feature_index(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0') ||
      !std::all_of(text.begin(), text.end(), is_digit)) {
    return Failure::decode("invalid feature index");
  }
  if (text.size() > kMaxIndexDigits) return index_out_of_range();
  std::uint64_t index = 0;
  for (char digit : text) index = index * 10 + static_cast<std::uint64_t>(digit - '0');
  return index;
}

Result<Components> decode_libsvm(ArtifactStream stream, const LibsvmRecipe& recipe,
                                 const InterruptPoll& interrupt_poll) {
  Result<Components> components = decode_records(stream, recipe, interrupt_poll);
  stream.release();
  return components;
}

Result<Components> decode_libsvm_split(ArtifactStream train, ArtifactStream test,
                                       const LibsvmRecipe& recipe,
                                       const InterruptPoll& interrupt_poll) {
  Result<Components> trained = decode_libsvm(std::move(train), recipe, interrupt_poll);
  if (!trained.ok()) {
    test.release();
    return trained;
  }
  prefix_names(*trained, "train_");
  Result<Components> tested = decode_libsvm(std::move(test), recipe, interrupt_poll);
  if (!tested.ok()) return tested;
  prefix_names(*tested, "test_");
  Components components = std::move(trained).value();
  for (LogicalComponent& component : *tested) components.push_back(std::move(component));
  return components;
}

}  // namespace vellumkite
