// The LIBSVM decode: records come checked from the record reader, and each
// record's tokens go straight into the compressed sparse rows, so memory
// follows the stored values and the records, never the feature count.
#include "vellumkite/libsvm_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "column_storage.hpp"
#include "decode/append_token.hpp"
#include "decode/feature_index.hpp"
#include "decode/feature_scan.hpp"
#include "decode/record_reader.hpp"
#include "text/digit_run.hpp"
#include "text/exact_decimal.hpp"
#include "text/number_scan.hpp"
#include "vellumkite/message_catalogue.hpp"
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

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) ++p;
  return p;
}

const char* find_blank(const char* p, const char* end) {
  while (p != end && !is_blank(*p)) ++p;
  return p;
}

Failure index_out_of_range() { return message_failure(MessageId::feature_index_out_of_range); }

Status check_recipe(const LibsvmRecipe& recipe) {
  const bool rejected =
      recipe.feature_count == 0 || recipe.feature_count > kMaxFeatureCount ||
      recipe.target_name.empty() || recipe.target_name == kFeaturesName ||
      (recipe.label_type != LogicalType::kFloat64 && recipe.label_type != LogicalType::kInt64);
  if (rejected) return message_failure(MessageId::invalid_libsvm_recipe);
  return Status();
}

// A feature read from its token, before it is stored.
struct Feature {
  std::uint64_t index = 0;
  double value = 0;
};

// The three readers of a feature token below agree on every token that
// they accept. Each faster one declines (returns nullptr) the tokens that
// it does not read, or whose index or value is refused, and the next one
// then reads the token from its start; only the last builds messages.
// `previous` is the record's last index, 0 before its first feature.

// The plain shape of nearly every token, read from bit masks.
// Returns the token's end. Inlined: it runs once per stored value.
__attribute__((always_inline)) inline const char* read_plain_feature(const char* p, const char* end,
                                                                     std::uint64_t previous,
                                                                     std::uint64_t feature_count,
                                                                     Feature& feature) {
  if constexpr (!feature_scan::kAvailable || !text::kExactDecimalArithmetic) return nullptr;
  // Near the record's end the token is read from a copy padded with
  // blanks, which end it where the record does.
  char padded[feature_scan::kWindowSize];
  const char* window = p;
  if (static_cast<std::size_t>(end - p) < feature_scan::kWindowSize) {
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, p, static_cast<std::size_t>(end - p));
    window = padded;
  }
  const feature_scan::PlainFeature plain = feature_scan::scan_plain_feature(window);
  // Index 0 is refused here too, as no index is below `previous`.
  if ((plain.size == 0) | (plain.index <= previous) | (plain.index > feature_count)) {
    return nullptr;
  }
  // The plain shape holds at most 8 fraction digits and a nonzero mantissa
  // well below 2^53: the exact conversion always takes it.
  feature = {plain.index, text::exact_fraction(plain.mantissa, plain.scale)};
  return p + plain.size;
}

// Any well-formed value, by the token scanner: the digits are read once and
// no token end is searched for first. Returns the token's end.
const char* read_scanned_feature(const char* p, const char* end, std::uint64_t previous,
                                 std::uint64_t feature_count, Feature& feature) {
  const char* const index_text = p;
  std::uint64_t index = 0;
  const std::size_t digit_count = text::read_digits(p, end, index);
  if (digit_count == 0 || digit_count > kMaxIndexDigits ||
      (digit_count > 1 && *index_text == '0') || p == end || *p != ':') {
    return nullptr;
  }
  if (index <= previous || index > feature_count) return nullptr;
  const char* const value_text = p + 1;
  const text::Float64Scan scan = text::scan_float64(value_text, end, LeadingPlus::kAccepted);
  // The scan stops at the first byte outside the grammar, so one that
  // stops at a blank or the end has read the whole value text.
  if (!scan.well_formed || (scan.stop != end && !is_blank(*scan.stop))) return nullptr;
  double value;
  if (!text::convert_exactly(scan, value) &&
      text::convert_scanned_float64(scan, value) != TokenOutcome::kOk) {
    return nullptr;
  }
  if (value == 0.0) return nullptr;
  feature = {index, value};
  return scan.stop;
}

// Every check in its fixed order, the index's before the value's, each
// with its message.
Status read_feature(std::string_view token, std::uint64_t previous, std::uint64_t feature_count,
                    Feature& feature) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return message_failure(MessageId::invalid_feature_token);
  VK_ASSIGN_OR_RETURN(const std::uint64_t index, parse_feature_index(token.substr(0, colon)));
  if (index == 0 || index > feature_count) return index_out_of_range();
  if (index == previous) return message_failure(MessageId::duplicate_feature_index);
  if (index < previous) return message_failure(MessageId::feature_indices_decrease);
  Result<double> value = parse_float64(token.substr(colon + 1), LeadingPlus::kAccepted);
  if (!value.ok())
    return message_failure(MessageId::invalid_feature_value, {value.failure().message});
  if (*value == 0.0) return message_failure(MessageId::stored_sparse_zero);
  feature = {index, *value};
  return Status();
}

// A token that the plain reader declined, by the scanner, else by every
// check; moves `p` to the token's end. Out of line: it is rare.
__attribute__((noinline)) Status read_declined_feature(const char*& p, const char* end,
                                                       std::uint64_t previous,
                                                       std::uint64_t feature_count,
                                                       Feature& feature) {
  const char* stop = read_scanned_feature(p, end, previous, feature_count, feature);
  if (stop == nullptr) {
    stop = find_blank(p, end);
    VK_TRY(read_feature(std::string_view(p, stop - p), previous, feature_count, feature));
  }
  p = stop;
  return Status();
}

// The feature matrix and the label column under construction.
class LibsvmBuilder {
 public:
  explicit LibsvmBuilder(const LibsvmRecipe& recipe)
      : feature_count_(recipe.feature_count),
        row_offsets_{0},
        labels_(LogicalComponent::vector(recipe.target_name, recipe.label_type)) {}

  /// Appends one record as a row and a label, or fails; after a failure the
  /// builder is to be discarded.
  Status add_record(std::string_view text);

  Components finish() && {
    LogicalComponent features;
    features.name = std::string(kFeaturesName);
    features.kind = ComponentKind::kSparseMatrix;
    features.rows = row_offsets_.size() - 1;
    features.columns = feature_count_;
    features.row_offsets = std::move(row_offsets_);
    resize(stored_);
    features.column_indices = std::move(column_indices_);
    features.values = std::move(values_);
    labels_.valid.assign(features.rows, 1);
    Components components;
    components.reserve(2);
    components.push_back(std::move(features));
    components.push_back(std::move(labels_));
    return components;
  }

 private:
  Status add_label(std::string_view token);

  // Sizes the stored sequences so that `most` more values fit past the
  // `stored_` ones; the record writes them in place. The size runs ahead in
  // steps, not per record, so that each value is zeroed once rather than
  // once per record whose bound covers it; finish() cuts it back. Capacity
  // grows by kColumnGrowth, and its pages are faulted in a stretch at a time
  // just ahead of the size, so that no write traps on a fresh page.
  void make_room(std::size_t most) {
    constexpr std::size_t kFirstCapacity = 4096;
    constexpr std::size_t kSizeStep = 16384;
    constexpr std::size_t kPrefaultStep = 262144;
    if (values_.size() - stored_ >= most) return;
    const std::size_t size = stored_ + most + kSizeStep;
    if (std::min(values_.capacity(), column_indices_.capacity()) < size) {
      const std::size_t capacity =
          std::max(grown_capacity(values_.capacity(), size), kFirstCapacity);
      move_to_capacity(values_, capacity);
      move_to_capacity(column_indices_, capacity);
      prefaulted_ = values_.size();
    }
    if (size > prefaulted_) {
      const std::size_t ahead =
          std::min({values_.capacity(), column_indices_.capacity(), size + kPrefaultStep});
      prefault(values_, ahead);
      prefault(column_indices_, ahead);
      prefaulted_ = ahead;
    }
    resize(size);
  }

  // Faults in the pages of sequence[prefaulted_, end), within its capacity.
  template <typename T>
  void prefault(std::vector<T>& sequence, std::size_t end) const {
    prefault_pages(sequence.data() + prefaulted_, (end - prefaulted_) * sizeof(T));
  }

  // Moves the sequence into storage of `capacity`, in huge pages, the pages
  // that the move fills faulted in before it writes them.
  template <typename T>
  static void move_to_capacity(std::vector<T>& sequence, std::size_t capacity) {
    move_to_fresh_storage(sequence, capacity);
  }

  void resize(std::size_t size) {
    values_.resize(size);
    column_indices_.resize(size);
  }

  const std::uint64_t feature_count_;
  IndexValues row_offsets_;
  IndexValues column_indices_;
  Float64Values values_;
  // Values stored; the sequences above are sized past it.
  std::size_t stored_ = 0;
  // Elements of the sequences whose pages are faulted in.
  std::size_t prefaulted_ = 0;
  LogicalComponent labels_;
};

Status LibsvmBuilder::add_record(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end || is_blank(*p)) {
    return message_failure(MessageId::libsvm_blank_record);
  }
  const char* const label_end = find_blank(p, end);
  VK_TRY(add_label(std::string_view(p, label_end - p)));
  // A record of n bytes holds at most n / 4 features: each takes a blank
  // and three bytes ("1:1") at least, and the label one more.
  const std::size_t first = stored_;
  make_room(text.size() / 4);
  std::uint64_t* const column_indices = column_indices_.data() + first;
  double* const values = values_.data() + first;
  std::size_t count = 0;
  std::uint64_t previous = 0;
  for (p = skip_blanks(label_end, end); p != end; p = skip_blanks(p, end)) {
    Feature feature;
    const char* stop = read_plain_feature(p, end, previous, feature_count_, feature);
    if (stop == nullptr) {
      // Apart, so that the plain feature and the loop's state, whose
      // addresses are never taken, stay in registers.
      Feature other;
      stop = p;
      VK_TRY(read_declined_feature(stop, end, previous, feature_count_, other));
      feature = other;
    }
    column_indices[count] = feature.index - 1;
    values[count] = feature.value;
    ++count;
    previous = feature.index;
    p = stop;
  }
  stored_ = first + count;
  row_offsets_.push_back(stored_);
  return Status();
}

Status LibsvmBuilder::add_label(std::string_view token) {
  Status appended = append_token(labels_, token, true, LeadingPlus::kAccepted);
  if (appended.ok()) return appended;
  return message_failure(MessageId::invalid_libsvm_label, {appended.failure().message});
}

Result<Components> decode_records(ArtifactStream& stream, const LibsvmRecipe& recipe,
                                  const InterruptPoll& interrupt_poll) {
  VK_TRY(poll(interrupt_poll));
  VK_TRY(check_recipe(recipe));
  LibsvmBuilder builder(recipe);
  // The builder finds its own token ends, so the reader marks no delimiter.
  RecordReader reader(stream, std::nullopt, &interrupt_poll);
  for (;;) {
    Result<std::optional<Record>> record = reader.read_record_in_place();
    if (!record.ok()) return std::move(record).failure();
    if (!record->has_value()) break;
    VK_TRY(builder.add_record((*record)->text));
    if (reader.record_count() % kRecordsPerPoll == 0) VK_TRY(poll(interrupt_poll));
  }
  VK_TRY(poll(interrupt_poll));
  return std::move(builder).finish();
}

void prefix_names(Components& components, std::string_view prefix) {
  for (LogicalComponent& component : components) component.name.insert(0, prefix);
}

}  // namespace

Result<std::uint64_t> parse_feature_index(std::string_view text) {
  const char* p = text.data();
  std::uint64_t index = 0;
  // The value wraps past 19 digits, but such an index is refused by its count.
  const std::size_t digit_count = text::read_digits(p, text.data() + text.size(), index);
  if (digit_count == 0 || digit_count != text.size() || (digit_count > 1 && text[0] == '0')) {
    return message_failure(MessageId::invalid_feature_index);
  }
  if (digit_count > kMaxIndexDigits) return index_out_of_range();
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
