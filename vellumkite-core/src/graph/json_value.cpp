#include "json_value.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "graph/large_block_memory.hpp"

namespace vellumkite {

namespace {

// Objects up to this many members are sorted in place by insertion; larger
// ones through an index.
constexpr std::size_t kInsertionSortLimit = 16;

// Blocks start small, for the many small documents, and double up to a
// size past which the doubling stops paying.
constexpr std::size_t kFirstNodeBlock = 256 * sizeof(JsonNode);
constexpr std::size_t kLargestNodeBlock = std::size_t{16} << 20;
constexpr std::size_t kFirstByteBlock = 4096;
constexpr std::size_t kLargestByteBlock = std::size_t{16} << 20;

// Keys are short, so a byte loop beats a call of memcmp.
bool same_bytes(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Copies `size` bytes into the last block, first opening a new one when the
// last has no room, and returns where they went. A block is never
// reallocated, so what it holds never moves; what is left of a full block
// stays unused. Sizes stay multiples of the node size in the node blocks,
// so every node there is aligned.
unsigned char* store_in_blocks(std::vector<JsonArenaBlock>& blocks, const void* first,
                               std::size_t size, std::size_t first_block,
                               std::size_t largest_block) {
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
  std::memcpy(target, first, size);
  block.used += size;
  return target;
}

}  // namespace

std::optional<JsonValue> JsonValue::member(std::string_view key) const {
  if (kind() != JsonKind::Object) return std::nullopt;
  const JsonNode* const members = node_->children;
  std::size_t low = 0;
  std::size_t high = node_->size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int order = text_of(members[2 * middle]).compare(key);
    if (order == 0) return JsonValue(&members[2 * middle + 1]);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

void JsonArenaBlock::Free::operator()(unsigned char* bytes) const { std::free(bytes); }

const JsonNode* JsonTreeBuilder::store_nodes(const JsonNode* first, std::size_t count) {
  if (count == 0) return nullptr;
  return reinterpret_cast<const JsonNode*>(store_in_blocks(
      tree_.node_blocks, first, count * sizeof(JsonNode), kFirstNodeBlock, kLargestNodeBlock));
}

const char* JsonTreeBuilder::store_bytes(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  return reinterpret_cast<const char*>(store_in_blocks(
      tree_.byte_blocks, bytes.data(), bytes.size(), kFirstByteBlock, kLargestByteBlock));
}

void JsonTreeBuilder::add_string(std::string_view text) {
  JsonNode node = make_node(JsonKind::String, 0, text.size());
  node.text = store_bytes(text);
  pending_.push_back(node);
}

void JsonTreeBuilder::add_key(std::string_view text) {
  if (text.empty()) {
    add_string(text);
    return;
  }
  // Direct-mapped by length and the end bytes: the handful of keys a list's
  // elements repeat rarely collide, and a collision only stores a copy.
  const std::size_t slot = (text.size() * 31 + static_cast<unsigned char>(text.front()) +
                            static_cast<unsigned char>(text.back()) * 7) %
                           kRecentKeySlots;
  StoredKey& recent = recent_keys_[slot];
  if (recent.size != text.size() || !same_bytes(recent.text, text.data(), text.size())) {
    recent.text = store_bytes(text);
    recent.size = text.size();
  }
  JsonNode node = make_node(JsonKind::String, 0, text.size());
  node.text = recent.text;
  pending_.push_back(node);
}

// Keys are short, so a byte loop beats a call of memcmp. Bytes compare as
// unsigned, as std::string_view does in lookups.
bool JsonTreeBuilder::key_less(const JsonNode& a, const JsonNode& b) {
  const unsigned char* const x = reinterpret_cast<const unsigned char*>(a.text);
  const unsigned char* const y = reinterpret_cast<const unsigned char*>(b.text);
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (x[i] != y[i]) return x[i] < y[i];
  }
  return a.size() < b.size();
}

void JsonTreeBuilder::close_array(std::size_t mark) {
  const std::size_t count = pending_.size() - mark;
  JsonNode array = make_node(JsonKind::Array, 0, count);
  array.children = store_nodes(pending_.data() + mark, count);
  pending_.resize(mark);
  pending_.push_back(array);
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
    // Equal keys in member order: stable, but without the buffer that
    // std::stable_sort allocates on every call.
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return less(a, b) || (!less(b, a) && a < b); });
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
  JsonNode object = make_node(JsonKind::Object, 0, kept);
  object.children = store_nodes(members, 2 * kept);
  pending_.resize(mark);
  pending_.push_back(object);
}

JsonDocument JsonTreeBuilder::finish() {
  assert(pending_.size() == 1);
  tree_.root = store_nodes(pending_.data(), 1);
  pending_.clear();
  return JsonDocument(std::move(tree_));
}

}  // namespace vellumkite
