// The value tree of one JSON document. Every value is a 16-byte node in one
// arena, every string's bytes sit in one buffer, and each object keeps its
// members sorted by key, so that lookup is a binary search. Parsing lives in
// json_reader.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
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
// these, so there is no pointer and no per-node allocation.
struct JsonNode {
  // Bool: 0 or 1. Numbers: the value's bits. String: offset of its bytes.
  // Array: index of its first element. Object: index of its first key node;
  // key and value nodes alternate, in key order.
  std::uint64_t payload;
  // The kind in the low byte; above it the byte length of a string or the
  // number of elements or members.
  std::uint64_t kind_and_size;

  JsonKind kind() const { return static_cast<JsonKind>(kind_and_size & 0xFF); }
  std::uint64_t size() const { return kind_and_size >> 8; }
};

// The arena and the string bytes of one document. It sits on the heap, so
// the handles into it stay valid when their document is moved.
struct JsonTree {
  std::vector<JsonNode> nodes;
  std::string bytes;
};

// What a lenient lookup of a missing member yields.
inline constexpr JsonNode kJsonNullNode{0, static_cast<std::uint64_t>(JsonKind::Null)};

/// A read-only handle to one value of a document; valid while the document
/// lives. The typed accessors require the matching kind.
class JsonValue {
 public:
  JsonKind kind() const { return node_->kind(); }
  bool is_null() const { return kind() == JsonKind::Null; }

  bool boolean() const {
    assert(kind() == JsonKind::Bool);
    return node_->payload != 0;
  }
  std::uint64_t non_negative_integer() const {
    assert(kind() == JsonKind::NonNegativeInteger);
    return node_->payload;
  }
  std::int64_t negative_integer() const {
    assert(kind() == JsonKind::NegativeInteger);
    return static_cast<std::int64_t>(node_->payload);
  }
  double float_value() const {
    assert(kind() == JsonKind::Float);
    double value;
    std::memcpy(&value, &node_->payload, sizeof value);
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
    return {tree_, &tree_->nodes[node_->payload + i]};
  }
  /// Key of member i of an object, i < size(); members are in key order,
  /// byte by byte, each key once.
  std::string_view member_key(std::size_t i) const {
    assert(kind() == JsonKind::Object && i < size());
    return text_of(tree_->nodes[node_->payload + 2 * i]);
  }
  /// Value of member i of an object, i < size().
  JsonValue member_value(std::size_t i) const {
    assert(kind() == JsonKind::Object && i < size());
    return {tree_, &tree_->nodes[node_->payload + 2 * i + 1]};
  }

  /// Strict lookup: the member named `key`, or nothing when this value is not
  /// an object or has no such member.
  std::optional<JsonValue> member(std::string_view key) const;
  /// Lenient lookup: as member(), but nothing reads as null.
  JsonValue member_or_null(std::string_view key) const {
    std::optional<JsonValue> found = member(key);
    return found ? *found : JsonValue(tree_, &kJsonNullNode);
  }

 private:
  friend class JsonDocument;
  JsonValue(const JsonTree* tree, const JsonNode* node) : tree_(tree), node_(node) {}

  std::string_view text_of(const JsonNode& node) const {
    return std::string_view(tree_->bytes.data() + node.payload, node.size());
  }

  const JsonTree* tree_;
  const JsonNode* node_;
};

/// One parsed document: owns the tree that its values point into.
class JsonDocument {
 public:
  JsonValue root() const { return {tree_.get(), &tree_->nodes.back()}; }
  /// Nodes in the arena, keys included; for tests and memory estimates.
  std::size_t node_count() const { return tree_->nodes.size(); }

 private:
  friend class JsonTreeBuilder;
  explicit JsonDocument(std::unique_ptr<JsonTree> tree) : tree_(std::move(tree)) {}

  std::unique_ptr<JsonTree> tree_;
};

/// Builds a tree bottom-up in document order, as a parser meets the values:
/// scalars are added as they end, a container is opened with mark() and
/// closed once its last child has been added. Syntax is the caller's job.
class JsonTreeBuilder {
 public:
  JsonTreeBuilder();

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

  /// Where a string's decoded bytes go: append them, then call add_string
  /// with the size this buffer had before. Keys are strings too.
  std::string& string_bytes() { return tree_->bytes; }
  void add_string(std::size_t start) {
    pending_.push_back(make_node(JsonKind::String, start, tree_->bytes.size() - start));
  }
  /// Opens a container; pass the mark to its close.
  std::size_t mark() const { return pending_.size(); }
  void close_array(std::size_t mark);
  /// The children since the mark are key, value, key, value...; of a key
  /// given more than once, the last member is kept.
  void close_object(std::size_t mark);

  /// The document whose root is the one value added at the top level.
  JsonDocument finish();

 private:
  static JsonNode make_node(JsonKind kind, std::uint64_t payload, std::uint64_t size) {
    return {payload, static_cast<std::uint64_t>(kind) | size << 8};
  }
  bool key_less(const JsonNode& a, const JsonNode& b) const;

  std::unique_ptr<JsonTree> tree_;
  // Values whose container is still open; a closing container moves its
  // children to the arena in one block.
  std::vector<JsonNode> pending_;
  // Scratch for sorting large objects.
  std::vector<std::size_t> order_;
  std::vector<JsonNode> sorted_;
};

}  // namespace vellumkite
