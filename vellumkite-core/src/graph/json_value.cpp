#include "json_value.hpp"

#include <algorithm>

namespace vellumkite {

namespace {

// Objects up to this many members are sorted in place by insertion, which is
// stable and allocates nothing; std::stable_sort takes a buffer per call.
constexpr std::size_t kInsertionSortLimit = 16;

}  // namespace

std::optional<JsonValue> JsonValue::member(std::string_view key) const {
  if (kind() != JsonKind::Object) return std::nullopt;
  const JsonNode* const first = &tree_->nodes[node_->payload];
  std::size_t low = 0;
  std::size_t high = node_->size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int order = text_of(first[2 * middle]).compare(key);
    if (order == 0) return JsonValue(tree_, &first[2 * middle + 1]);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

JsonTreeBuilder::JsonTreeBuilder() : tree_(std::make_unique<JsonTree>()) {}

// Keys are short, so a byte loop beats a call of memcmp. Bytes compare as
// unsigned, as std::string_view does in lookups.
bool JsonTreeBuilder::key_less(const JsonNode& a, const JsonNode& b) const {
  const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(tree_->bytes.data());
  const unsigned char* const x = bytes + a.payload;
  const unsigned char* const y = bytes + b.payload;
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return x[i] < y[i];
  }
  return a.size() < b.size();
}

void JsonTreeBuilder::close_array(std::size_t mark) {
  std::vector<JsonNode>& nodes = tree_->nodes;
  const std::size_t first = nodes.size();
  const std::size_t count = pending_.size() - mark;
  nodes.insert(nodes.end(), pending_.begin() + mark, pending_.end());
  pending_.resize(mark);
  pending_.push_back(make_node(JsonKind::Array, count == 0 ? 0 : first, count));
}

void JsonTreeBuilder::close_object(std::size_t mark) {
  // Member i is the key at 2 * i and its value after it. The sort is stable,
  // so among equal keys the member written last stays last: it is kept.
  JsonNode* const members = pending_.data() + mark;
  const std::size_t count = (pending_.size() - mark) / 2;
  const auto less = [&](std::size_t a, std::size_t b) {
    return key_less(members[2 * a], members[2 * b]);
  };
  std::size_t unsorted = 1;
  while (unsorted < count && less(unsorted - 1, unsorted)) ++unsorted;
  // Keys in strictly increasing order, as many writers emit them, cannot repeat.
  const bool may_repeat = unsorted < count;
  if (may_repeat && count > kInsertionSortLimit) {
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(), less);
    sorted_.clear();
    for (const std::size_t i : order_) {
      sorted_.push_back(members[2 * i]);
      sorted_.push_back(members[2 * i + 1]);
    }
    std::copy(sorted_.begin(), sorted_.end(), members);
  } else {
    for (; unsorted < count; ++unsorted) {
      const JsonNode key = members[2 * unsorted];
      const JsonNode value = members[2 * unsorted + 1];
      std::size_t j = unsorted;
      for (; j > 0 && key_less(key, members[2 * j - 2]); --j) {
        members[2 * j] = members[2 * j - 2];
        members[2 * j + 1] = members[2 * j - 1];
      }
      members[2 * j] = key;
      members[2 * j + 1] = value;
    }
  }
  // Drops each member whose successor has the same key. A dropped value's
  // own children stay in the arena, unreferenced.
  std::size_t kept = may_repeat ? 0 : count;
  for (std::size_t i = 0; i < count && may_repeat; ++i) {
    if (i + 1 < count && !less(i, i + 1)) continue;
    members[2 * kept] = members[2 * i];
    members[2 * kept + 1] = members[2 * i + 1];
    ++kept;
  }
  std::vector<JsonNode>& nodes = tree_->nodes;
  const std::size_t first = nodes.size();
  nodes.insert(nodes.end(), members, members + 2 * kept);
  pending_.resize(mark);
  pending_.push_back(make_node(JsonKind::Object, kept == 0 ? 0 : first, kept));
}

JsonDocument JsonTreeBuilder::finish() {
  assert(pending_.size() == 1);
  tree_->nodes.push_back(pending_.back());
  pending_.clear();
  return JsonDocument(std::move(tree_));
}

}  // namespace vellumkite
