#include "json/json_tree_builder.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "column_storage.hpp"
#include "json/json_object_shape.hpp"

namespace vellumkite {

namespace {

// Blocks start small, for the many small documents, and double up to a
// size past which the doubling stops paying.
constexpr std::size_t kFirstNodeBlock = 256 * sizeof(JsonNode);
constexpr std::size_t kLargestNodeBlock = std::size_t{16} << 20;
constexpr std::size_t kFirstByteBlock = 4096;
constexpr std::size_t kLargestByteBlock = std::size_t{16} << 20;

static_assert(sizeof(JsonKey) == sizeof(JsonNode), "key lists live in the node blocks");

bool same_key(const JsonKey& a, const JsonKey& b) {
  return a.size == b.size && (a.text == b.text || same_short_bytes(a.text, b.text, a.size));
}

// Keys whose bytes stand in the document as they are stored: printable
// ASCII with no quote or backslash. A shape holds only such keys, so that
// the reader can match them against the document's bytes.
bool is_plain_key(const JsonKey& key) {
  for (std::size_t i = 0; i < key.size; ++i) {
    const unsigned char c = static_cast<unsigned char>(key.text[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return key.size != 0;
}

// Bytes compare as unsigned, as std::string_view does in lookups.
bool key_less(const JsonKey& a, const JsonKey& b) {
  const unsigned char* const x = reinterpret_cast<const unsigned char*>(a.text);
  const unsigned char* const y = reinterpret_cast<const unsigned char*>(b.text);
  const std::size_t common = std::min(a.size, b.size);
  for (std::size_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return x[i] < y[i];
  }
  return a.size < b.size;
}

// Room for `size` bytes in the last block, first opening a new one when the
// last has no room. A block is never reallocated, so what it holds never
// moves; what is left of a full block stays unused. Sizes stay multiples of
// the node size in the node blocks, so every node there is aligned.
unsigned char* place_in_blocks(std::vector<JsonArenaBlock>& blocks, std::size_t size,
                               std::size_t first_block, std::size_t largest_block) {
  if (blocks.empty() || blocks.back().capacity - blocks.back().used < size) {
    const std::size_t standard =
        blocks.empty() ? first_block : std::min(2 * blocks.back().capacity, largest_block);
    JsonArenaBlock block;
    block.capacity = std::max(standard, size);
    block.bytes.reset(allocate_large_block(block.capacity));
    if (block.bytes == nullptr) throw std::bad_alloc();
    blocks.push_back(std::move(block));
  }
  JsonArenaBlock& block = blocks.back();
  unsigned char* const target = block.bytes.get() + block.used;
  block.used += size;
  return target;
}

}  // namespace

JsonNode* JsonTreeBuilder::place_nodes_in_new_block(std::size_t count) {
  std::vector<JsonArenaBlock>& blocks = tree_.node_blocks;
  if (!blocks.empty()) {
    blocks.back().used = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(node_room_) -
                                                  blocks.back().bytes.get());
  }
  JsonNode* const nodes = reinterpret_cast<JsonNode*>(
      place_in_blocks(blocks, count * sizeof(JsonNode), kFirstNodeBlock, kLargestNodeBlock));
  const JsonArenaBlock& block = blocks.back();
  node_room_ = nodes + count;
  node_room_end_ = reinterpret_cast<JsonNode*>(block.bytes.get() + block.capacity);
  return nodes;
}

const JsonNode* JsonTreeBuilder::store_nodes(const JsonNode* first, std::size_t count) {
  if (count == 0) return nullptr;
  JsonNode* const target = place_nodes(count);
  std::memcpy(target, first, count * sizeof(JsonNode));
  return target;
}

const char* JsonTreeBuilder::store_bytes(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  char* const target = reinterpret_cast<char*>(
      place_in_blocks(tree_.byte_blocks, bytes.size(), kFirstByteBlock, kLargestByteBlock));
  std::memcpy(target, bytes.data(), bytes.size());
  return target;
}

void JsonTreeBuilder::add_string(std::string_view text) {
  JsonNode& node = add_node(JsonKind::kString, 0, text.size());
  node.text = store_bytes(text);
}

void JsonTreeBuilder::add_new_key(std::string_view text) {
  if (text.empty()) {
    pending_keys_.push_back(JsonKey{nullptr, 0});
    return;
  }
  JsonKey& recent = recent_keys_[recent_key_slot(text)];
  recent.text = store_bytes(text);
  recent.size = text.size();
  pending_keys_.push_back(recent);
}

void JsonTreeBuilder::close_array(Mark mark) {
  const std::size_t count = pending_.size() - mark.values;
  JsonNode* const children = count == 0 ? nullptr : place_nodes(count);
  pending_.copy_out(mark.values, count, children);
  pending_.truncate(mark.values);
  add_node(JsonKind::kArray, 0, count).children = children;
}

std::size_t JsonTreeBuilder::sort_members(Mark mark, JsonNode* values) {
  // Member i is keys[i] and values[i]. The sort is stable, so among equal
  // keys the member written last stays last: it is kept.
  JsonKey* const keys = pending_keys_.data() + mark.keys;
  const std::size_t count = pending_keys_.size() - mark.keys;
  std::size_t unsorted = 1;
  while (unsorted < count && key_less(keys[unsorted - 1], keys[unsorted])) ++unsorted;
  // Keys in strictly increasing order, as many writers emit them, cannot repeat.
  if (unsorted >= count) return count;
  order_.resize(count);
  for (std::size_t i = 0; i < count; ++i) order_[i] = i;
  // Equal keys in member order: stable, but without the buffer that
  // std::stable_sort allocates on every call.
  const auto less = [&](std::size_t a, std::size_t b) { return key_less(keys[a], keys[b]); };
  std::sort(order_.begin(), order_.end(),
            [&](std::size_t a, std::size_t b) { return less(a, b) || (!less(b, a) && a < b); });
  sorted_keys_.clear();
  sorted_values_.clear();
  for (const std::size_t i : order_) {
    sorted_keys_.push_back(keys[i]);
    sorted_values_.push_back(values[i]);
  }
  std::copy(sorted_keys_.begin(), sorted_keys_.end(), keys);
  std::copy(sorted_values_.begin(), sorted_values_.end(), values);
  // Drops each member whose successor has the same key. A dropped value's
  // own children stay in the arena, unreferenced.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && !key_less(keys[i], keys[i + 1])) continue;
    keys[kept] = keys[i];
    values[kept] = values[i];
    ++kept;
  }
  return kept;
}

const JsonKey* JsonTreeBuilder::stored_key_list(const JsonKey* keys, std::size_t count) {
  // Direct-mapped by the count and the end keys' lengths: the objects of a
  // list, and the objects nested in them, each come back to their slot.
  const std::size_t slot =
      (count * 7 + keys[0].size * 3 + keys[count - 1].size) % kRecentKeyListSlots;
  StoredKeyList& recent = recent_key_lists_[slot];
  bool same = recent.count == count;
  for (std::size_t i = 0; same && i < count; ++i) same = same_key(recent.keys[i], keys[i]);
  if (!same) {
    JsonKey* const stored = reinterpret_cast<JsonKey*>(place_nodes(count));
    std::copy(keys, keys + count, stored);
    recent.keys = stored;
    recent.count = count;
  }
  return recent.keys;
}

void JsonTreeBuilder::close_object(Mark mark) {
  if (pending_keys_.size() - mark.keys <= JsonObjectShape::kMaxMembers) {
    close_small_object(mark, nullptr);
    return;
  }
  large_values_.resize(pending_.size() - mark.values);
  pending_.copy_out(mark.values, large_values_.size(), large_values_.data());
  const std::size_t kept = sort_members(mark, large_values_.data());
  const JsonKey* const keys = stored_key_list(pending_keys_.data() + mark.keys, kept);
  JsonNode* const nodes = place_nodes(kept + 1);
  nodes[0].keys = keys;
  nodes[0].kind_and_size = static_cast<std::uint64_t>(JsonKind::kNull);
  std::copy(large_values_.begin(), large_values_.begin() + static_cast<std::ptrdiff_t>(kept),
            nodes + 1);
  pending_.truncate(mark.values);
  pending_keys_.resize(mark.keys);
  add_node(JsonKind::kObject, 0, kept).children = nodes;
}

void JsonTreeBuilder::close_object(Mark mark, JsonObjectShape& shape) {
  if (pending_keys_.size() - mark.keys <= JsonObjectShape::kMaxMembers) {
    close_small_object(mark, &shape);
    return;
  }
  shape.count = 0;
  close_object(mark);
}

void JsonTreeBuilder::close_small_object(Mark mark, JsonObjectShape* shape) {
  const JsonKey* const keys = pending_keys_.data() + mark.keys;
  const std::size_t count = pending_keys_.size() - mark.keys;
  // A stable insertion sort of member indices: among equal keys the member
  // written last stays last, and is the one kept.
  std::array<std::uint8_t, JsonObjectShape::kMaxMembers> order;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t member = static_cast<std::uint8_t>(i);
    std::size_t j = i;
    for (; j > 0 && key_less(keys[member], keys[order[j - 1]]); --j) order[j] = order[j - 1];
    order[j] = member;
  }
  std::array<JsonKey, JsonObjectShape::kMaxMembers> sorted_keys;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && !key_less(keys[order[i]], keys[order[i + 1]])) continue;
    sorted_keys[kept] = keys[order[i]];
    order[kept++] = order[i];
  }
  const JsonKey* const stored = kept == 0 ? nullptr : stored_key_list(sorted_keys.data(), kept);
  if (shape != nullptr) {
    bool plain = count != 0;
    for (std::size_t i = 0; plain && i < count; ++i) plain = is_plain_key(keys[i]);
    shape->count = plain ? count : 0;
    shape->kept = kept;
    std::copy(keys, keys + count, shape->written.begin());
    shape->order = order;
    shape->stored_keys = stored;
  }
  add_object(mark, order.data(), kept, stored);
}

void JsonTreeBuilder::close_object_like(Mark mark, const JsonObjectShape& shape) {
  add_object(mark, shape.order.data(), shape.kept, shape.stored_keys);
}

void JsonTreeBuilder::add_object(Mark mark, const std::uint8_t* order, std::size_t kept,
                                 const JsonKey* keys) {
  const JsonNode* children = nullptr;
  if (kept != 0) {
    JsonNode* const nodes = place_nodes(kept + 1);
    nodes[0].keys = keys;
    nodes[0].kind_and_size = static_cast<std::uint64_t>(JsonKind::kNull);
    // Objects are small: a loop beats a call of memcpy.
    std::array<JsonNode, JsonObjectShape::kMaxMembers> scratch;
    assert(pending_.size() - mark.values <= scratch.size());
    const JsonNode* const values =
        pending_.run(mark.values, pending_.size() - mark.values, scratch.data());
    for (std::size_t i = 0; i < kept; ++i) nodes[1 + i] = values[order[i]];
    children = nodes;
  }
  pending_.truncate(mark.values);
  pending_keys_.resize(mark.keys);
  add_node(JsonKind::kObject, 0, kept).children = children;
}

JsonDocument JsonTreeBuilder::finish() {
  assert(pending_.size() == 1);
  tree_.root = store_nodes(&pending_[0], 1);
  pending_.truncate(0);
  return JsonDocument(std::move(tree_));
}

}  // namespace vellumkite
