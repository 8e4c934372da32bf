// The JSON syntax: values, containers and their separators, the words
// true, false and null, and the depth limit. Numbers, strings and the
// following of object shapes each have a file of their own.
#include "json/json_reader.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_cursor.hpp"
#include "json/json_number_reader.hpp"
#include "json/json_shape_follower.hpp"
#include "json/json_string_reader.hpp"
#include "text/digit_run.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

// The steps of the common path, which compilers would otherwise keep out of
// line for their size: a call per token costs more than the token.
#define VK_HOT __attribute__((always_inline)) inline

// One pass over the artifact, building the tree as the values end.
class JsonReader {
 public:
  explicit JsonReader(ArtifactStream& stream) : cursor_(stream) {}

  Result<JsonDocument> read() {
    VK_TRY(read_value_tree());
    VK_TRY(cursor_.skip_whitespace());
    if (cursor_.at() != cursor_.end()) {
      return cursor_.fault_at_byte(MessageId::json_trailing_characters);
    }
    return builder_.finish();
  }

 private:
  struct OpenContainer {
    bool object;
    JsonTreeBuilder::Mark mark;
    JsonShapeFollower::Progress shape_progress;  // of an object
  };

  bool at_end() const { return cursor_.at() == cursor_.end(); }
  bool at(unsigned char c) const { return !at_end() && *cursor_.at() == c; }

  static MessageId eof_in(const OpenContainer& container) {
    return container.object ? MessageId::json_eof_in_object : MessageId::json_eof_in_list;
  }

  // The loop alternates two states: a value must start, then, once a value
  // is complete, its container either closes or goes on to the next value.
  Status read_value_tree() {
    std::array<OpenContainer, kJsonDepthLimit> open;
    std::size_t depth = 0;
    for (;;) {
      VK_TRY(cursor_.skip_whitespace());
      if (at_end()) return cursor_.fault_after_byte(MessageId::json_eof_in_value);
      const unsigned char c = *cursor_.at();
      if (c == '[' || c == '{') {
        if (depth == kJsonDepthLimit) {
          return cursor_.fault_at_byte(MessageId::json_recursion_limit);
        }
        cursor_.advance();
        const bool object = c == '{';
        const JsonShapeFollower::Progress progress =
            object ? shapes_.open_object(depth) : JsonShapeFollower::kOffShape;
        open[depth++] = {object, builder_.mark(), progress};
        VK_TRY(cursor_.skip_whitespace());
        if (at_end()) return cursor_.fault_after_byte(eof_in(open[depth - 1]));
        if (*cursor_.at() != (object ? '}' : ']')) {
          if (object) VK_TRY(read_member_key(open[depth - 1], depth - 1));
          continue;
        }
        cursor_.advance();
        --depth;
        close(open[depth], depth);
      } else {
        VK_TRY(read_scalar(c));
      }
      for (;;) {
        if (depth == 0) return Status();
        OpenContainer& top = open[depth - 1];
        const char closer = top.object ? '}' : ']';
        VK_TRY(cursor_.skip_whitespace());
        if (at_end()) return cursor_.fault_after_byte(eof_in(top));
        if (*cursor_.at() == ',') {
          cursor_.advance();
          VK_TRY(cursor_.skip_whitespace());
          if (at(closer)) return cursor_.fault_at_byte(MessageId::json_trailing_comma);
          if (top.object) VK_TRY(read_member_key(top, depth - 1));
          break;
        }
        if (*cursor_.at() != closer) {
          return cursor_.fault_at_byte(top.object ? MessageId::json_expected_object_separator
                                                  : MessageId::json_expected_list_separator);
        }
        cursor_.advance();
        --depth;
        close(open[depth], depth);
      }
    }
  }

  void close(OpenContainer& container, std::size_t level) {
    if (container.object) {
      shapes_.close_object(builder_, container.mark, level, container.shape_progress);
    } else {
      builder_.close_array(container.mark);
    }
  }

  // A member's key and its colon, in an object at `level` that may be on
  // its shape.
  VK_HOT Status read_member_key(OpenContainer& object, std::size_t level) {
    if (object.shape_progress != JsonShapeFollower::kOffShape) {
      VK_TRY(cursor_.skip_whitespace());
      if (shapes_.take_next_key(cursor_, level, object.shape_progress, builder_)) {
        return Status();
      }
    }
    return read_key();
  }

  // A member's key and its colon, at the first byte of the key.
  VK_HOT Status read_key() {
    VK_TRY(cursor_.skip_whitespace());
    if (at_end()) return cursor_.fault_after_byte(MessageId::json_eof_in_object);
    if (*cursor_.at() != '"') return cursor_.fault_at_byte(MessageId::json_key_not_string);
    cursor_.advance();
    std::string_view key;
    VK_TRY(read_json_string(cursor_, text_, key));
    builder_.add_key(key);
    VK_TRY(cursor_.skip_whitespace());
    if (at_end()) return cursor_.fault_after_byte(MessageId::json_eof_in_object);
    if (*cursor_.at() != ':') return cursor_.fault_at_byte(MessageId::json_expected_colon);
    cursor_.advance();
    return Status();
  }

  VK_HOT Status read_scalar(unsigned char c) {
    switch (c) {
      case '"': {
        cursor_.advance();
        std::string_view text;
        VK_TRY(read_json_string(cursor_, text_, text));
        builder_.add_string(text);
        return Status();
      }
      case 't':
        VK_TRY(read_word("true"));
        builder_.add_bool(true);
        return Status();
      case 'f':
        VK_TRY(read_word("false"));
        builder_.add_bool(false);
        return Status();
      case 'n':
        VK_TRY(read_word("null"));
        builder_.add_null();
        return Status();
      default:
        if (c == '-' || text::is_digit(c)) return read_json_number(cursor_, builder_, number_);
        return cursor_.fault_at_byte(MessageId::json_expected_value);
    }
  }

  // At the word's first byte, which is known to match.
  Status read_word(std::string_view word) {
    cursor_.advance();
    for (std::size_t i = 1; i < word.size(); ++i) {
      int c;
      VK_TRY(cursor_.next_byte(c));
      if (c < 0) return cursor_.fault_after_byte(MessageId::json_eof_in_value);
      if (c != static_cast<unsigned char>(word[i])) {
        return cursor_.fault_at_byte(MessageId::json_expected_ident);
      }
      cursor_.advance();
    }
    return Status();
  }

  JsonCursor cursor_;
  JsonTreeBuilder builder_;
  JsonShapeFollower shapes_;
  std::string number_;  // the bytes of a number read byte by byte
  std::string text_;    // a string that needs decoding or spans refills
};

#undef VK_HOT

}  // namespace

Result<JsonDocument> read_json_document(ArtifactStream stream) {
  Result<JsonDocument> document = JsonReader(stream).read();
  stream.release();
  return document;
}

}  // namespace vellumkite
