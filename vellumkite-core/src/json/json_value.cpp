/*
 * Finds an object's member by key and releases the arena's blocks. Keys and values are parallel
 * lists, so the index where a key matches also picks its value.
 */
#include "json/json_value.hpp"

#include <cstdlib>

namespace vellumkite {

namespace {

// Objects up to this many members are searched by a scan, larger ones by
// halving.
constexpr std::size_t kScanLimit = 8;

}  // namespace

std::optional<JsonValue> JsonValue::member(std::string_view key) const {
  if (kind() != JsonKind::kObject) return std::nullopt;
  const std::size_t count = node_->size();
  // An empty object is built with null children, so it must leave before the key node is read.
  if (count == 0) return std::nullopt;
  const JsonKey* const keys = node_->children[0].keys;
  const JsonNode* const values = node_->children + 1;
  if (count <= kScanLimit) {
    for (std::size_t i = 0; i < count; ++i) {
      if (keys[i].size == key.size() && same_short_bytes(keys[i].text, key.data(), key.size())) {
        return JsonValue(&values[i]);
      }
    }
    return std::nullopt;
  }
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // Compares bytes as unsigned, the order the builder sorted by; another order would miss keys
    // that are present.
    const int order = std::string_view(keys[middle].text, keys[middle].size).compare(key);
    if (order == 0) return JsonValue(&values[middle]);
    if (order < 0) {
      low = middle + 1;
    } else {
      // With 9 members, middle starts at 4; a smaller key leaves 0 to 3.
      high = middle;
    }
  }
  return std::nullopt;
}

void JsonArenaBlock::Free::operator()(unsigned char* bytes) const { std::free(bytes); }

}  // namespace vellumkite
