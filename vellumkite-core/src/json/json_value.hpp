// The value tree of one JSON document. Every value is a 16-byte node in the
// document's arena, string bytes sit in large shared blocks, and each object
// keeps its members sorted by key, so that lookup is a binary search. The
// keys of an object are a list of their own, which the objects of a list
// that repeat the same keys share. Parsing lives in json_reader, building
// in json_tree_builder.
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

}  // namespace vellumkite
