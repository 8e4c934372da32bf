// How the reader follows object shapes (json_object_shape.hpp): an object
// stays on the shape of the last object closed at its level while its keys
// repeat that shape's keys, as written, matched straight against the bytes.
// On the first difference it leaves the shape, and the reader's general
// path reads its keys from there on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "json/json_cursor.hpp"
#include "json/json_object_shape.hpp"
#include "json/json_tree_builder.hpp"
#include "text/byte_search.hpp"

namespace vellumkite {

class JsonShapeFollower {
 public:
  /// An open object's progress along its level's shape: the keys matched
  /// so far, or kOffShape.
  using Progress = std::size_t;
  static constexpr Progress kOffShape = static_cast<std::size_t>(-1);

  /// The progress of an object that opens at `level`: on the shape when the
  /// level has one.
  Progress open_object(std::size_t level) {
    if (level >= shapes_.size()) shapes_.resize(level + 1);
    return shapes_[level].count != 0 ? 0 : kOffShape;
  }

  /// Moves past `"key":` at the cursor when those bytes are the shape's
  /// next key; otherwise the object leaves its shape, the keys it matched
  /// are added to the tree, and false asks the reader to read the key.
  __attribute__((always_inline)) bool take_next_key(JsonCursor& cursor, std::size_t level,
                                                    Progress& progress, JsonTreeBuilder& builder) {
    const JsonObjectShape& shape = shapes_[level];
    if (progress < shape.count && take_key(cursor, shape, progress)) {
      ++progress;
      return true;
    }
    leave_shape(shape, progress, builder);
    return false;
  }

  /// Closes the object opened at `mark`: laid out as the shape says when it
  /// kept to it to the end; otherwise it may record its own shape for the
  /// next object at its level.
  void close_object(JsonTreeBuilder& builder, JsonTreeBuilder::Mark mark, std::size_t level,
                    Progress progress) {
    JsonObjectShape& shape = shapes_[level];
    if (progress == shape.count) {
      shape.backoff = 0;
      shape.unrecorded = 0;
      builder.close_object_like(mark, shape);
      return;
    }
    if (progress != kOffShape) leave_shape(shape, progress, builder);
    // Each miss in a row doubles the run of objects that close unrecorded
    // after the next recorded one.
    if (shape.count != 0) {
      shape.backoff = shape.backoff < kMaxBackoff ? 2 * shape.backoff + 1 : kMaxBackoff;
    }
    if (shape.unrecorded != 0) {
      --shape.unrecorded;
      builder.close_object(mark);
      return;
    }
    builder.close_object(mark, shape);
    spell_keys(shape);
    shape.unrecorded = shape.backoff;
  }

 private:
  static constexpr std::uint32_t kMaxBackoff = 63;

  // Keys matched on the shape are not added as they are met; an object
  // that leaves its shape adds them then, for the general path.
  static void leave_shape(const JsonObjectShape& shape, Progress& progress,
                          JsonTreeBuilder& builder) {
    for (std::size_t i = 0; i < progress; ++i) builder.add_stored_key(shape.written[i]);
    progress = kOffShape;
  }

  // Spells each key of a shape just recorded as the document writes it.
  static void spell_keys(JsonObjectShape& shape) {
    for (std::size_t i = 0; i < shape.count; ++i) {
      const JsonKey& key = shape.written[i];
      JsonSpelledKey& spelled = shape.spelled[i];
      spelled = JsonSpelledKey{};
      if (key.size + 3 > 2 * sizeof(std::uint64_t)) continue;
      char bytes[16] = {};
      char masks[16] = {};
      bytes[0] = '"';
      std::memcpy(bytes + 1, key.text, key.size);
      bytes[key.size + 1] = '"';
      bytes[key.size + 2] = ':';
      spelled.length = key.size + 3;
      std::memset(masks, 0xFF, spelled.length);
      std::memcpy(&spelled.low, bytes, 8);
      std::memcpy(&spelled.high, bytes + 8, 8);
      std::memcpy(&spelled.low_mask, masks, 8);
      std::memcpy(&spelled.high_mask, masks + 8, 8);
    }
  }

  // Moves past `"key":` at the cursor, for written key `index` of the
  // shape, when the bytes are exactly those, all in the window. The key is
  // plain (see JsonObjectShape), so its bytes hold no escape, line feed or
  // quote: the quote after them closes the string, and neither the line
  // nor any fault is passed over. Where 16 bytes are left, a short key is
  // two masked word compares.
  __attribute__((always_inline)) static bool take_key(JsonCursor& cursor,
                                                      const JsonObjectShape& shape,
                                                      std::size_t index) {
    const unsigned char* const p = cursor.at();
    const JsonSpelledKey& spelled = shape.spelled[index];
    if (spelled.length != 0 && cursor.left() >= 16) {
      const char* const bytes = reinterpret_cast<const char*>(p);
      const std::uint64_t differ =
          ((text::load_word(bytes) ^ spelled.low) & spelled.low_mask) |
          ((text::load_word(bytes + 8) ^ spelled.high) & spelled.high_mask);
      if (differ != 0) return false;
      cursor.advance(spelled.length);
      return true;
    }
    const JsonKey& key = shape.written[index];
    const std::size_t size = key.size;
    if (cursor.left() < size + 3) return false;
    if (p[0] != '"' || p[size + 1] != '"' || p[size + 2] != ':') return false;
    if (!same_short_bytes(reinterpret_cast<const char*>(p + 1), key.text, size)) return false;
    cursor.advance(size + 3);
    return true;
  }

  std::vector<JsonObjectShape> shapes_;  // of the last object closed at each level
};

}  // namespace vellumkite
