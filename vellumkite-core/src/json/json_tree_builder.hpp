// The builder of a document's value tree (json_value.hpp), apart from the
// read-only values: the arena's blocks, the key cache and the sorting of
// members, which only a reader needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/json_pending_nodes.hpp"
#include "json/json_value.hpp"

namespace vellumkite {

/// Builds a tree bottom-up in document order, as a parser meets the values:
/// scalars are added as they end, a container is opened with mark() and
/// closed once its last child has been added. Syntax is the caller's job.
class JsonTreeBuilder {
 public:
  void add_null() { add_node(JsonKind::kNull, 0, 0); }
  void add_bool(bool value) { add_node(JsonKind::kBool, value, 0); }
  void add_non_negative_integer(std::uint64_t value) {
    add_node(JsonKind::kNonNegativeInteger, value, 0);
  }
  void add_negative_integer(std::int64_t value) {
    add_node(JsonKind::kNegativeInteger, static_cast<std::uint64_t>(value), 0);
  }
  void add_float(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    add_node(JsonKind::kFloat, bits, 0);
  }
  /// A string value; the bytes are copied into the tree.
  void add_string(std::string_view text);
  /// A member's key, before its value. A document repeats a few keys in
  /// every element of its lists, so a key met recently shares the bytes
  /// already stored for it instead of storing them again.
  void add_key(std::string_view text) {
    if (!text.empty()) {
      const JsonKey& recent = recent_keys_[recent_key_slot(text)];
      if (recent.size == text.size() && same_short_bytes(recent.text, text.data(), text.size())) {
        pending_keys_.push_back(recent);
        return;
      }
    }
    add_new_key(text);
  }

  /// A key the document repeats from an object of a recorded shape: its
  /// stored bytes serve as they are.
  void add_stored_key(const JsonKey& key) { pending_keys_.push_back(key); }

  /// Where a container's children begin.
  struct Mark {
    std::size_t values;
    std::size_t keys;
  };
  /// Opens a container; pass the mark to its close.
  Mark mark() const { return {pending_.size(), pending_keys_.size()}; }
  void close_array(Mark mark);
  /// The values since the mark, each after its key; of a key given more
  /// than once, the last member is kept.
  void close_object(Mark mark);
  /// As close_object, and records the object's shape in `shape`, or no
  /// shape where the object has none to follow.
  void close_object(Mark mark, JsonObjectShape& shape);
  /// Closes an object whose members since the mark have exactly the keys of
  /// `shape`, in its order, laying it out as the shape says.
  void close_object_like(Mark mark, const JsonObjectShape& shape);

  /// The document whose root is the one value added at the top level.
  JsonDocument finish();

 private:
  // Written field by field in place: a node built aside and copied in as
  // a whole stalls on its two halves.
  JsonNode& add_node(JsonKind kind, std::uint64_t bits, std::uint64_t size) {
    JsonNode& node = pending_.push();
    node.bits = bits;
    node.kind_and_size = static_cast<std::uint64_t>(kind) | size << 8;
    return node;
  }
  // Direct-mapped by length and the first two and the last byte: the
  // handful of keys a list's elements repeat rarely collide, and a collision
  // only stores a copy (and gives the objects' key lists other tokens).
  static std::size_t recent_key_slot(std::string_view text) {
    const auto byte = [&](std::size_t i) {
      return std::uint32_t{static_cast<unsigned char>(text[i])};
    };
    const std::uint32_t mixed =
        (static_cast<std::uint32_t>(text.size()) ^ byte(0) << 8 ^
         byte(text.size() > 1 ? 1 : 0) << 16 ^ byte(text.size() - 1) << 24) *
        0x9E3779B1u;
    return mixed >> 26;
  }
  // add_key for a key that is not the one remembered in its slot.
  void add_new_key(std::string_view text);
  // Room for `count` nodes in the blocks, where they will never move.
  JsonNode* place_nodes(std::size_t count) {
    if (static_cast<std::size_t>(node_room_end_ - node_room_) < count) {
      return place_nodes_in_new_block(count);
    }
    JsonNode* const nodes = node_room_;
    node_room_ += count;
    return nodes;
  }
  JsonNode* place_nodes_in_new_block(std::size_t count);
  // Copies into the blocks.
  const JsonNode* store_nodes(const JsonNode* first, std::size_t count);
  const char* store_bytes(std::string_view bytes);
  // The stored list of these keys, shared with an earlier object of the
  // same keys where one is remembered.
  const JsonKey* stored_key_list(const JsonKey* keys, std::size_t count);
  // Puts the members since the mark in key order, their values in
  // `values` (a copy of the pending ones), and drops each that a later one
  // of the same key overrides; returns how many are left.
  std::size_t sort_members(Mark mark, JsonNode* values);
  // Closes an object of at most JsonObjectShape::kMaxMembers members
  // through an index order, recording its shape where one is asked for.
  void close_small_object(Mark mark, JsonObjectShape* shape);
  // Adds the object whose members in key order are values[order[i]], of
  // the stored key list `keys`, and drops the members since the mark.
  void add_object(Mark mark, const std::uint8_t* order, std::size_t kept, const JsonKey* keys);

  static constexpr std::size_t kRecentKeySlots = 64;  // recent_key_slot() gives 6 bits
  static constexpr std::size_t kRecentKeyListSlots = 16;
  // A recently stored list of keys, for stored_key_list; empty slots have
  // no keys.
  struct StoredKeyList {
    const JsonKey* keys = nullptr;
    std::size_t count = 0;
  };

  JsonTree tree_;
  // The room left in the last node block: kept here, since every object
  // takes some, and written back to the block when it runs out.
  JsonNode* node_room_ = nullptr;
  JsonNode* node_room_end_ = nullptr;
  // Recently stored keys, for add_key; empty slots have no text.
  std::array<JsonKey, kRecentKeySlots> recent_keys_{};
  std::array<StoredKeyList, kRecentKeyListSlots> recent_key_lists_{};
  // Values whose container is still open, and the keys of the open
  // objects' members; a closing container moves its children into a
  // block, all together.
  JsonPendingNodes pending_;
  std::vector<JsonKey> pending_keys_;
  // Scratch for sorting large objects.
  std::vector<JsonNode> large_values_;
  std::vector<std::size_t> order_;
  std::vector<JsonNode> sorted_values_;
  std::vector<JsonKey> sorted_keys_;
};

}  // namespace vellumkite
