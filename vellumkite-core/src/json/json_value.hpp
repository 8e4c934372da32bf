// The value tree of one JSON document. Every value is a 16-byte node in the
// document's arena, string bytes sit in large shared blocks, and each object
// keeps its members sorted by key, so that lookup is a binary search. The
// keys of an object are a list of their own, which the objects of a list
// that repeat the same keys share. Parsing lives in json_reader.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumkite {

struct JsonObjectShape;

// Numbers come in three kinds, fixed by how they are written: an integer with
// no sign, fraction or exponent that fits 64 bits unsigned; a negative integer
// that fits 64 bits signed; and every other number, -0 included, as a binary64.
enum class JsonKind : std::uint8_t {
  kNull,
  kBool,
  kNonNegativeInteger,
  kNegativeInteger,
  kFloat,
  kString,
  kArray,
  kObject,
};

// A member's key: its bytes, shared by every object that has it.
struct JsonKey {
  const char* text;
  std::uint64_t size;
};

// Keys are short, so inline word compares beat a call of memcmp: from 4
// bytes on, the first and the last word cover every byte (overlapping
// where the size is no multiple of the word), and no load reads past
// either text.
inline bool same_short_bytes(const char* a, const char* b, std::size_t size) {
  const auto same_word = [&](auto word, std::size_t at) {
    decltype(word) x;
    decltype(word) y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      if (!same_word(std::uint64_t{}, at)) return false;
    }
    return same_word(std::uint64_t{}, size - 8);
  }
  if (size >= 4) return same_word(std::uint32_t{}, 0) && same_word(std::uint32_t{}, size - 4);
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// One value. A document of a million incidences holds several million of
// these, so a node is 16 bytes whatever its kind, and nodes never move once
// placed: a container points straight at its children.
struct JsonNode {
  union {
    std::uint64_t bits;        // Bool: 0 or 1; numbers: the value's bits
    const char* text;          // String: its bytes
    const JsonNode* children;  // Array: its elements; Object: a key node, then the values
    const JsonKey* keys;       // the key node of an object: its keys, in member order
  };
  // The kind in the low byte; above it the byte length of a string or the
  // number of elements or members.
  std::uint64_t kind_and_size;

  JsonKind kind() const { return static_cast<JsonKind>(kind_and_size & 0xFF); }
  std::uint64_t size() const { return kind_and_size >> 8; }
};
static_assert(sizeof(JsonNode) == 16);

// Raw storage of one arena block, filled from the front and never
// reallocated; freed with its owner.
struct JsonArenaBlock {
  struct Free {
    void operator()(unsigned char* bytes) const;
  };
  std::unique_ptr<unsigned char[], Free> bytes;
  std::size_t capacity = 0;  // in bytes
  std::size_t used = 0;      // in bytes
};

// The nodes and string bytes of one document, in blocks that are filled and
// never reallocated, so nothing is copied as the document grows and the
// nodes stay put when their document moves.
struct JsonTree {
  std::vector<JsonArenaBlock> node_blocks;
  std::vector<JsonArenaBlock> byte_blocks;
  const JsonNode* root = nullptr;
};

// What a lenient lookup of a missing member yields.
inline constexpr JsonNode kJsonNullNode{{0}, static_cast<std::uint64_t>(JsonKind::kNull)};

/// A read-only handle to one value of a document; valid while the document
/// lives. The typed accessors require the matching kind.
class JsonValue {
 public:
  JsonKind kind() const { return node_->kind(); }
  bool is_null() const { return kind() == JsonKind::kNull; }

  bool boolean() const {
    assert(kind() == JsonKind::kBool);
    return node_->bits != 0;
  }
  std::uint64_t non_negative_integer() const {
    assert(kind() == JsonKind::kNonNegativeInteger);
    return node_->bits;
  }
  std::int64_t negative_integer() const {
    assert(kind() == JsonKind::kNegativeInteger);
    return static_cast<std::int64_t>(node_->bits);
  }
  double float_value() const {
    assert(kind() == JsonKind::kFloat);
    double value;
    std::memcpy(&value, &node_->bits, sizeof value);
    return value;
  }
  /// The decoded UTF-8 text of a string (it may hold NUL bytes).
  std::string_view string() const {
    assert(kind() == JsonKind::kString);
    return text_of(*node_);
  }

  /// Elements of an array or members of an object; 0 for any other value.
  std::size_t size() const {
    const JsonKind k = kind();
    return k == JsonKind::kArray || k == JsonKind::kObject ? node_->size() : 0;
  }
  /// Element i of an array, i < size().
  JsonValue element(std::size_t i) const {
    assert(kind() == JsonKind::kArray && i < size());
    return JsonValue(&node_->children[i]);
  }
  /// Key of member i of an object, i < size(); members are in key order,
  /// byte by byte, each key once.
  std::string_view member_key(std::size_t i) const {
    assert(kind() == JsonKind::kObject && i < size());
    const JsonKey& key = node_->children[0].keys[i];
    return std::string_view(key.text, key.size);
  }
  /// Value of member i of an object, i < size().
  JsonValue member_value(std::size_t i) const {
    assert(kind() == JsonKind::kObject && i < size());
    return JsonValue(&node_->children[1 + i]);
  }
  /// Of a nonempty object, a token of its list of keys: objects with the
  /// same token have the same keys, so what a caller worked out from one's
  /// keys holds for the other's. Objects of the same keys may still have
  /// different tokens. Null for any other value.
  const void* key_list() const {
    return kind() == JsonKind::kObject && node_->size() != 0 ? node_->children[0].keys : nullptr;
  }

  /// Strict lookup: the member named `key`, or nothing when this value is not
  /// an object or has no such member.
  std::optional<JsonValue> member(std::string_view key) const;
  /// Lenient lookup: as member(), but nothing reads as null.
  JsonValue member_or_null(std::string_view key) const {
    std::optional<JsonValue> found = member(key);
    return found ? *found : null();
  }

  /// A null that belongs to no document, for members that are absent.
  static JsonValue null() { return JsonValue(&kJsonNullNode); }

 private:
  friend class JsonDocument;
  explicit JsonValue(const JsonNode* node) : node_(node) {}

  static std::string_view text_of(const JsonNode& node) {
    return std::string_view(node.text, node.size());
  }

  const JsonNode* node_;
};

/// One parsed document: owns the tree that its values point into.
class JsonDocument {
 public:
  JsonValue root() const { return JsonValue(tree_.root); }

 private:
  friend class JsonTreeBuilder;
  explicit JsonDocument(JsonTree tree) : tree_(std::move(tree)) {}

  JsonTree tree_;
};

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
    JsonNode& node = pending_.emplace_back();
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
  // Puts the members since the mark in key order and drops each that a
  // later one of the same key overrides; returns how many are left.
  std::size_t sort_members(Mark mark);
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
  std::vector<JsonNode> pending_;
  std::vector<JsonKey> pending_keys_;
  // Scratch for sorting large objects.
  std::vector<std::size_t> order_;
  std::vector<JsonNode> sorted_values_;
  std::vector<JsonKey> sorted_keys_;
};

}  // namespace vellumkite
