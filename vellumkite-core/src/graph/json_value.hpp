// The value tree of one JSON document. Every value is a 16-byte node in the
// document's arena, string bytes sit in large shared blocks, and each object
// keeps its members sorted by key, so that lookup is a binary search. Parsing
// lives in json_reader.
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

// Numbers come in three kinds, fixed by how they are written: an integer with
// no sign, fraction or exponent that fits 64 bits unsigned; a negative integer
// that fits 64 bits signed; and every other number, -0 included, as a binary64.
enum class JsonKind : std::uint8_t {
  Null,
  Bool,
  NonNegativeInteger,
  NegativeInteger,
  Float,
  String,
  Array,
  Object,
};

// One value. A document of a million incidences holds several million of
// these, so a node is 16 bytes whatever its kind, and nodes never move once
// placed: a container points straight at its children.
struct JsonNode {
  union {
    std::uint64_t bits;        // Bool: 0 or 1; numbers: the value's bits
    const char* text;          // String: its bytes
    const JsonNode* children;  // Array: its elements; Object: key, value, key...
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
inline constexpr JsonNode kJsonNullNode{{0}, static_cast<std::uint64_t>(JsonKind::Null)};

/// A read-only handle to one value of a document; valid while the document
/// lives. The typed accessors require the matching kind.
class JsonValue {
 public:
  JsonKind kind() const { return node_->kind(); }
  bool is_null() const { return kind() == JsonKind::Null; }

  bool boolean() const {
    assert(kind() == JsonKind::Bool);
    return node_->bits != 0;
  }
  std::uint64_t non_negative_integer() const {
    assert(kind() == JsonKind::NonNegativeInteger);
    return node_->bits;
  }
  std::int64_t negative_integer() const {
    assert(kind() == JsonKind::NegativeInteger);
    return static_cast<std::int64_t>(node_->bits);
  }
  double float_value() const {
    assert(kind() == JsonKind::Float);
    double value;
    std::memcpy(&value, &node_->bits, sizeof value);
    return value;
  }
  /// The decoded UTF-8 text of a string (it may hold NUL bytes).
  std::string_view string() const {
    assert(kind() == JsonKind::String);
    return text_of(*node_);
  }

  /// Elements of an array or members of an object; 0 for any other value.
  std::size_t size() const {
    const JsonKind k = kind();
    return k == JsonKind::Array || k == JsonKind::Object ? node_->size() : 0;
  }
  /// Element i of an array, i < size().
  JsonValue element(std::size_t i) const {
    assert(kind() == JsonKind::Array && i < size());
    return JsonValue(&node_->children[i]);
  }
  /// Key of member i of an object, i < size(); members are in key order,
  /// byte by byte, each key once.
  std::string_view member_key(std::size_t i) const {
    assert(kind() == JsonKind::Object && i < size());
    return text_of(node_->children[2 * i]);
  }
  /// Value of member i of an object, i < size().
  JsonValue member_value(std::size_t i) const {
    assert(kind() == JsonKind::Object && i < size());
    return JsonValue(&node_->children[2 * i + 1]);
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
  void add_null() { pending_.push_back(make_node(JsonKind::Null, 0, 0)); }
  void add_bool(bool value) { pending_.push_back(make_node(JsonKind::Bool, value, 0)); }
  void add_non_negative_integer(std::uint64_t value) {
    pending_.push_back(make_node(JsonKind::NonNegativeInteger, value, 0));
  }
  void add_negative_integer(std::int64_t value) {
    pending_.push_back(make_node(JsonKind::NegativeInteger, static_cast<std::uint64_t>(value), 0));
  }
  void add_float(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    pending_.push_back(make_node(JsonKind::Float, bits, 0));
  }
  /// Strings and keys alike; the bytes are copied into the tree.
  void add_string(std::string_view text);
  /// A member's key, as add_string. A document repeats a few keys in every
  /// element of its lists, so a key met recently shares the bytes already
  /// stored for it instead of storing them again.
  void add_key(std::string_view text);

  /// Opens a container; pass the mark to its close.
  std::size_t mark() const { return pending_.size(); }
  void close_array(std::size_t mark);
  /// The children since the mark are key, value, key, value...; of a key
  /// given more than once, the last member is kept.
  void close_object(std::size_t mark);

  /// The document whose root is the one value added at the top level.
  JsonDocument finish();

 private:
  static JsonNode make_node(JsonKind kind, std::uint64_t bits, std::uint64_t size) {
    JsonNode node;
    node.bits = bits;
    node.kind_and_size = static_cast<std::uint64_t>(kind) | size << 8;
    return node;
  }
  // Copies into the blocks, where the copy will never move.
  const JsonNode* store_nodes(const JsonNode* first, std::size_t count);
  const char* store_bytes(std::string_view bytes);
  static bool key_less(const JsonNode& a, const JsonNode& b);

  // A recently stored key, for add_key; empty slots have no text.
  struct StoredKey {
    const char* text = nullptr;
    std::size_t size = 0;
  };
  static constexpr std::size_t kRecentKeySlots = 64;

  JsonTree tree_;
  std::array<StoredKey, kRecentKeySlots> recent_keys_{};
  // Values whose container is still open; a closing container moves its
  // children into a block, all together.
  std::vector<JsonNode> pending_;
  // Scratch for sorting large objects.
  std::vector<std::size_t> order_;
  std::vector<JsonNode> sorted_;
};

}  // namespace vellumkite
