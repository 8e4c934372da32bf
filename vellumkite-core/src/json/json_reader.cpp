#include "json/json_reader.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_object_shape.hpp"
#include "json/json_structural_index.hpp"
#include "text/digit_run.hpp"
#include "text/exact_decimal.hpp"
#include "text/number_scan.hpp"
#include "text/utf8.hpp"
#include "vellumkite/message_catalogue.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {

namespace {

// The steps of the common path, which compilers would otherwise keep out of
// line for their size: a call per token costs more than the token.
#define VK_HOT __attribute__((always_inline)) inline

// Decimals with a fraction and at most this many digits take the reader's
// own exact conversion.
constexpr std::ptrdiff_t kShortDecimalDigits = 15;

using text::append_utf8;
using text::is_digit;

// magnitude * 10 + digit, or false when that passes 2^64 - 1.
bool accumulate_digit(std::uint64_t& magnitude, char digit) {
  const unsigned value = static_cast<unsigned>(digit - '0');
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (magnitude > (kMax - value) / 10) return false;
  magnitude = magnitude * 10 + value;
  return true;
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass over the artifact. The bytes are scanned in place in the stream's
// buffer; a string or number is copied aside only when it needs decoding or
// straddles a refill.
class JsonReader {
 public:
  explicit JsonReader(ArtifactStream& stream) : stream_(stream) {}

  Result<JsonDocument> read() {
    VK_TRY(read_value_tree());
    VK_TRY(skip_whitespace());
    if (p_ != end_) return fault_at_byte(MessageId::json_trailing_characters);
    return builder_.finish();
  }

 private:
  // An object stays on the shape of the last object closed at its level
  // while its keys repeat that shape's keys, as written.
  static constexpr std::size_t kOffShape = static_cast<std::size_t>(-1);
  static constexpr std::uint32_t kMaxBackoff = 63;
  struct OpenContainer {
    bool object;
    JsonTreeBuilder::Mark mark;
    std::size_t keys_on_shape;  // or kOffShape
  };

  // The artifact offset of the next unread byte.
  std::uint64_t position() const { return view_offset_ + static_cast<std::uint64_t>(p_ - view_); }

  static Failure fault(MessageId description, std::uint64_t line, std::uint64_t column) {
    Failure failure = message_failure(description);
    append_line_column_place(failure.message, line, column);
    return failure;
  }
  // The unread byte at p_ is at fault, and counts as read: a line feed there
  // has begun the next line, of which no byte is read yet.
  Failure fault_at_byte(MessageId description) const {
    if (*p_ == '\n') return fault(description, line_ + 1, 0);
    return fault(description, line_, position() - line_start_ + 1);
  }
  // The fault was found after the last byte read: the artifact ended, or the
  // byte just read completed something invalid.
  Failure fault_after_byte(MessageId description) const {
    return fault(description, line_, position() - line_start_);
  }

  // Moves past the buffered bytes and fetches more; afterwards p_ == end_
  // means the artifact has ended.
  Status refill() {
    const std::size_t used = static_cast<std::size_t>(end_ - view_);
    stream_.consume(used);
    view_offset_ += used;
    VK_ASSIGN_OR_RETURN(const std::string_view bytes, stream_.peek());
    view_ = p_ = reinterpret_cast<const unsigned char*>(bytes.data());
    end_ = p_ + bytes.size();
    index_.build(bytes);
    return Status();
  }

  // Sets `c` to the next unread byte, or to -1 at the end of the artifact.
  Status next_byte(int& c) {
    c = -1;
    if (p_ == end_) VK_TRY(refill());
    c = p_ == end_ ? -1 : *p_;
    return Status();
  }

  // Inline for the common cases of no whitespace at all and of one space
  // (after a colon or a comma) or one line feed (between elements).
  VK_HOT Status skip_whitespace() {
    if (p_ != end_ && *p_ > ' ') return Status();
    if (end_ - p_ >= 2 && p_[1] > ' ') {
      if (p_[0] == ' ') {
        ++p_;
        return Status();
      }
      if (p_[0] == '\n') {
        ++p_;
        ++line_;
        line_start_ = position();
        return Status();
      }
    }
    return skip_whitespace_run();
  }

  // Blanks are skipped by the index; line feeds stop it to be counted.
  Status skip_whitespace_run() {
    for (;;) {
      p_ = view_ + index_.next_token_byte(static_cast<std::size_t>(p_ - view_));
      if (p_ == end_) {
        VK_TRY(refill());
        if (p_ == end_) return Status();
        continue;
      }
      if (*p_ != '\n') return Status();
      ++p_;
      ++line_;
      line_start_ = position();
    }
  }

  // The loop alternates two states: a value must start, then, once a value
  // is complete, its container either closes or goes on to the next value.
  Status read_value_tree() {
    std::array<OpenContainer, kJsonDepthLimit> open;
    std::size_t depth = 0;
    for (;;) {
      VK_TRY(skip_whitespace());
      if (p_ == end_) return fault_after_byte(MessageId::json_eof_in_value);
      const unsigned char c = *p_;
      if (c == '[' || c == '{') {
        if (depth == kJsonDepthLimit) return fault_at_byte(MessageId::json_recursion_limit);
        ++p_;
        const bool object = c == '{';
        std::size_t keys_on_shape = kOffShape;
        if (object) {
          if (depth >= shapes_.size()) shapes_.resize(depth + 1);
          if (shapes_[depth].count != 0) keys_on_shape = 0;
        }
        open[depth++] = {object, builder_.mark(), keys_on_shape};
        VK_TRY(skip_whitespace());
        if (p_ == end_)
          return fault_after_byte(object ? MessageId::json_eof_in_object
                                         : MessageId::json_eof_in_list);
        if (*p_ != (object ? '}' : ']')) {
          if (object) VK_TRY(read_member_key(open[depth - 1], shapes_[depth - 1]));
          continue;
        }
        ++p_;
        --depth;
        close(open[depth], depth);
      } else {
        VK_TRY(read_scalar(c));
      }
      for (;;) {
        if (depth == 0) return Status();
        OpenContainer& top = open[depth - 1];
        const char closer = top.object ? '}' : ']';
        VK_TRY(skip_whitespace());
        if (p_ == end_)
          return fault_after_byte(top.object ? MessageId::json_eof_in_object
                                             : MessageId::json_eof_in_list);
        if (*p_ == ',') {
          ++p_;
          VK_TRY(skip_whitespace());
          if (p_ != end_ && *p_ == closer) return fault_at_byte(MessageId::json_trailing_comma);
          if (top.object) VK_TRY(read_member_key(top, shapes_[depth - 1]));
          break;
        }
        if (*p_ != closer) {
          return fault_at_byte(top.object ? MessageId::json_expected_object_separator
                                          : MessageId::json_expected_list_separator);
        }
        ++p_;
        --depth;
        close(open[depth], depth);
      }
    }
  }

  // An object that kept to its shape to the end is laid out as the shape
  // says; any other records its own shape for the next object at its level.
  void close(OpenContainer& container, std::size_t level) {
    if (!container.object) {
      builder_.close_array(container.mark);
      return;
    }
    JsonObjectShape& shape = shapes_[level];
    if (container.keys_on_shape == shape.count) {
      shape.backoff = 0;
      shape.unrecorded = 0;
      builder_.close_object_like(container.mark, shape);
      return;
    }
    if (container.keys_on_shape != kOffShape) add_keys_on_shape(container, shape);
    // Each miss in a row doubles the run of objects that close unrecorded
    // after the next recorded one.
    if (shape.count != 0) {
      shape.backoff = shape.backoff < kMaxBackoff ? 2 * shape.backoff + 1 : kMaxBackoff;
    }
    if (shape.unrecorded != 0) {
      --shape.unrecorded;
      builder_.close_object(container.mark);
      return;
    }
    builder_.close_object(container.mark, shape);
    shape.unrecorded = shape.backoff;
  }

  // Keys matched on the shape are not added as they are met; an object
  // that leaves its shape adds them then, for the general path.
  void add_keys_on_shape(OpenContainer& object, const JsonObjectShape& shape) {
    for (std::size_t i = 0; i < object.keys_on_shape; ++i)
      builder_.add_stored_key(shape.written[i]);
    object.keys_on_shape = kOffShape;
  }

  // A member's key and its colon, in an object that may be on its shape.
  // The shape's next key is matched straight against the bytes; on the
  // first difference, the object leaves its shape and the general path
  // reads the key from its start.
  VK_HOT Status read_member_key(OpenContainer& object, const JsonObjectShape& shape) {
    if (object.keys_on_shape != kOffShape) {
      VK_TRY(skip_whitespace());
      if (object.keys_on_shape < shape.count &&
          take_shape_key(shape.written[object.keys_on_shape])) {
        ++object.keys_on_shape;
        return Status();
      }
      add_keys_on_shape(object, shape);
    }
    return read_key();
  }

  // Moves past `"key":` at p_ when the bytes are exactly those, all in the
  // buffer. The key is plain (see JsonObjectShape), so its bytes hold no
  // escape, line feed or quote: the quote after them closes the string, and
  // neither the line nor any fault is passed over.
  VK_HOT bool take_shape_key(const JsonKey& key) {
    const std::size_t size = key.size;
    if (static_cast<std::size_t>(end_ - p_) < size + 3) return false;
    if (p_[0] != '"' || p_[size + 1] != '"' || p_[size + 2] != ':') return false;
    if (!same_short_bytes(reinterpret_cast<const char*>(p_ + 1), key.text, size)) return false;
    p_ += size + 3;
    return true;
  }

  // A member's key and its colon, at the first byte of the key.
  VK_HOT Status read_key() {
    VK_TRY(skip_whitespace());
    if (p_ == end_) return fault_after_byte(MessageId::json_eof_in_object);
    if (*p_ != '"') return fault_at_byte(MessageId::json_key_not_string);
    ++p_;
    VK_TRY(read_string(true));
    VK_TRY(skip_whitespace());
    if (p_ == end_) return fault_after_byte(MessageId::json_eof_in_object);
    if (*p_ != ':') return fault_at_byte(MessageId::json_expected_colon);
    ++p_;
    return Status();
  }

  VK_HOT Status read_scalar(unsigned char c) {
    switch (c) {
      case '"': ++p_; return read_string(false);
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
        if (c == '-' || is_digit(c)) {
          if (read_short_number()) return Status();
          return read_number();
        }
        return fault_at_byte(MessageId::json_expected_value);
    }
  }

  // At the word's first byte, which is known to match.
  Status read_word(std::string_view word) {
    ++p_;
    for (std::size_t i = 1; i < word.size(); ++i) {
      int c;
      VK_TRY(next_byte(c));
      if (c < 0) return fault_after_byte(MessageId::json_eof_in_value);
      if (c != static_cast<unsigned char>(word[i]))
        return fault_at_byte(MessageId::json_expected_ident);
      ++p_;
    }
    return Status();
  }

  // Most numbers are short (read_short_number); the others mostly lie
  // wholly in the buffer and are scanned there. One that
  // may go on past the buffer's end, or that breaks the grammar, is read
  // again byte by byte, which also finds the faulty byte.
  Status read_number() {
    const char* const start = reinterpret_cast<const char*>(p_);
    const char* const end = reinterpret_cast<const char*>(end_);
    const text::Float64Scan scan = text::scan_float64(start, end, LeadingPlus::kRejected);
    if (!scan.well_formed || scan.stop == end) return read_number_bytewise();
    p_ = reinterpret_cast<const unsigned char*>(scan.stop);
    const char* integer_end = scan.digits;
    while (integer_end != scan.stop && is_digit(*integer_end)) ++integer_end;
    if (integer_end == scan.stop) {
      // Up to 19 digits the scan's mantissa is exact; longer integers are
      // rare enough to add up again.
      std::uint64_t magnitude = scan.mantissa;
      bool fits = true;
      if (scan.stop - scan.digits > 19) {
        magnitude = 0;
        for (const char* digit = scan.digits; digit != scan.stop && fits; ++digit) {
          fits = accumulate_digit(magnitude, *digit);
        }
      }
      if (fits && add_integer(scan.negative, magnitude)) return Status();
    }
    double value = 0.0;
    if (text::convert_scanned_float64(scan, value) != TokenOutcome::kOk) {
      return fault_after_byte(MessageId::json_number_out_of_range);
    }
    builder_.add_float(value);
    return Status();
  }

  // Most numbers of a large document are IDs, integers of a few digits,
  // and weights, short decimals such as 0.49, that end within the buffer.
  // Adds one such and moves past it, or returns false having read nothing,
  // for every other number: a leading zero before a digit, an exponent, 19
  // integer digits or more, more than kShortDecimalDigits digits with a
  // fraction, -0, a fault, or a token that reaches the buffer's end.
  VK_HOT bool read_short_number() {
    const unsigned char* q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    const unsigned char* const digits = q;
    std::uint64_t magnitude = 0;
    const unsigned char* const limit = end_ - digits > 18 ? digits + 18 : end_;
    while (q != limit && is_digit(*q)) magnitude = magnitude * 10 + (*q++ - '0');
    if (q == digits || q == end_ || is_digit(*q) || *q == 'e' || *q == 'E') return false;
    if (*digits == '0' && q - digits > 1) return false;
    if (*q == '.') return read_short_fraction(negative, magnitude, q + 1, q - digits);
    if (!add_integer(negative, magnitude)) return false;
    p_ = q;
    return true;
  }

  // The fraction of a short decimal, at its first digit. With at most 15
  // digits in all the mantissa is below 2^53, and 10^k up to 10^22 is exact,
  // so one division rounds the exact value correctly: the very double that
  // the general conversion gives.
  VK_HOT bool read_short_fraction(bool negative, std::uint64_t magnitude, const unsigned char* q,
                                  std::ptrdiff_t integer_digits) {
    if constexpr (!text::kExactDecimalArithmetic) return false;
    if (integer_digits >= kShortDecimalDigits) return false;
    const unsigned char* const fraction = q;
    const std::ptrdiff_t room = kShortDecimalDigits - integer_digits;
    const unsigned char* const limit = end_ - fraction > room ? fraction + room : end_;
    while (q != limit && is_digit(*q)) magnitude = magnitude * 10 + (*q++ - '0');
    if (q == fraction || q == end_ || is_digit(*q) || *q == 'e' || *q == 'E') return false;
    double value = 0;
    text::exact_decimal(magnitude, -static_cast<int>(q - fraction), value);
    builder_.add_float(negative ? -value : value);
    p_ = q;
    return true;
  }

  // Adds the integer of this sign and magnitude when it has an integer kind.
  // -0 has none: it is the float negative zero.
  bool add_integer(bool negative, std::uint64_t magnitude) {
    if (!negative) {
      builder_.add_non_negative_integer(magnitude);
      return true;
    }
    if (magnitude == 0 || magnitude > std::uint64_t{1} << 63) return false;
    builder_.add_negative_integer(static_cast<std::int64_t>(~magnitude + 1));
    return true;
  }

  // The token is copied to number_ as it is checked, since it may straddle
  // buffer refills; integers are accumulated on the way.
  Status read_number_bytewise() {
    number_.clear();
    int c = *p_;
    const bool negative = c == '-';
    if (negative) VK_TRY(take_number_byte(c));
    if (c < 0) return fault_after_byte(MessageId::json_eof_in_value);
    if (!is_digit(c)) return fault_at_byte(MessageId::json_invalid_number);
    std::uint64_t magnitude = 0;
    bool integer_fits = true;
    if (c == '0') {
      VK_TRY(take_number_byte(c));
      if (is_digit(c)) return fault_at_byte(MessageId::json_invalid_number);
    } else {
      while (is_digit(c)) {
        integer_fits = integer_fits && accumulate_digit(magnitude, static_cast<char>(c));
        VK_TRY(take_number_byte(c));
      }
    }
    bool integer = true;
    if (c == '.') {
      integer = false;
      VK_TRY(take_number_byte(c));
      VK_TRY(take_digits(c));
    }
    if (c == 'e' || c == 'E') {
      integer = false;
      VK_TRY(take_number_byte(c));
      if (c == '+' || c == '-') VK_TRY(take_number_byte(c));
      VK_TRY(take_digits(c));
    }
    if (integer && integer_fits && add_integer(negative, magnitude)) return Status();
    double value = 0.0;
    if (convert_float64(number_, LeadingPlus::kRejected, value) != TokenOutcome::kOk) {
      // The grammar was checked above, so only overflow is left.
      return fault_after_byte(MessageId::json_number_out_of_range);
    }
    builder_.add_float(value);
    return Status();
  }

  // Appends the byte at p_ to the token and moves on; `c` becomes the next
  // byte, -1 at the end.
  Status take_number_byte(int& c) {
    number_.push_back(static_cast<char>(*p_));
    ++p_;
    return next_byte(c);
  }

  // One or more digits, as a fraction or an exponent needs.
  Status take_digits(int& c) {
    if (c < 0) return fault_after_byte(MessageId::json_eof_in_value);
    if (!is_digit(c)) return fault_at_byte(MessageId::json_invalid_number);
    while (is_digit(c)) VK_TRY(take_number_byte(c));
    return Status();
  }

  // Moves p_ to the first byte that is no plain string byte, or to end_.
  VK_HOT void skip_plain_string_bytes() {
    p_ = view_ + index_.next_string_stop(static_cast<std::size_t>(p_ - view_));
  }

  // Just past the opening quote: decodes the string, up to and past the
  // closing quote, and adds it to the tree as a value or as a member's key.
  // Most strings are plain and end within the buffer; they go to the tree
  // straight from it.
  VK_HOT Status read_string(bool key) {
    const unsigned char* const start = p_;
    skip_plain_string_bytes();
    const std::size_t plain = static_cast<std::size_t>(p_ - start);
    if (p_ != end_ && *p_ == '"') {
      ++p_;
      add_text(std::string_view(reinterpret_cast<const char*>(start), plain), key);
      return Status();
    }
    text_.assign(reinterpret_cast<const char*>(start), plain);
    VK_TRY(decode_string_rest(text_));
    add_text(text_, key);
    return Status();
  }

  void add_text(std::string_view text, bool key) {
    if (key) {
      builder_.add_key(text);
    } else {
      builder_.add_string(text);
    }
  }

  // Appends the decoded rest of a string to `out`, at the byte that ended its
  // first plain run.
  Status decode_string_rest(std::string& out) {
    for (;;) {
      const unsigned char* const run = p_;
      skip_plain_string_bytes();
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
      if (p_ == end_) {
        VK_TRY(refill());
        if (p_ == end_) return fault_after_byte(MessageId::json_eof_in_string);
        continue;
      }
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return Status();
      }
      if (c == '\\') {
        ++p_;
        VK_TRY(read_escape(out));
      } else if (c < 0x20) {
        return fault_at_byte(MessageId::json_control_character);
      } else {
        VK_TRY(copy_utf8_sequence(out));
      }
    }
  }

  // Checks one multi-byte sequence at its lead byte against the well-formed
  // ranges of UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
  Status copy_utf8_sequence(std::string& out) {
    const unsigned char lead = *p_;
    const text::Utf8Lead allowed = text::utf8_lead(lead);
    if (allowed.length == 0) return fault_at_byte(MessageId::json_invalid_code_point);
    unsigned char low = allowed.second_min;
    unsigned char high = allowed.second_max;
    out.push_back(static_cast<char>(lead));
    ++p_;
    for (std::size_t i = 1; i < allowed.length; ++i) {
      int c;
      VK_TRY(next_byte(c));
      if (c < 0) return fault_after_byte(MessageId::json_eof_in_string);
      if (c < low || c > high) return fault_at_byte(MessageId::json_invalid_code_point);
      out.push_back(static_cast<char>(c));
      ++p_;
      low = 0x80;
      high = 0xBF;
    }
    return Status();
  }

  // Just past a backslash.
  Status read_escape(std::string& out) {
    int c;
    VK_TRY(next_byte(c));
    if (c < 0) return fault_after_byte(MessageId::json_eof_in_string);
    char decoded;
    switch (c) {
      case '"':
      case '\\':
      case '/': decoded = static_cast<char>(c); break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u': ++p_; return read_unicode_escape(out);
      default: return fault_at_byte(MessageId::json_invalid_escape);
    }
    out.push_back(decoded);
    ++p_;
    return Status();
  }

  // Just past "\u". A high surrogate must be followed at once by the escape
  // of a low one; together they give one code point beyond U+FFFF.
  Status read_unicode_escape(std::string& out) {
    std::uint32_t unit;
    VK_TRY(read_hex_unit(unit));
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fault_after_byte(MessageId::json_lone_surrogate);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      for (const char expected : {'\\', 'u'}) {
        int c;
        VK_TRY(next_byte(c));
        if (c < 0) return fault_after_byte(MessageId::json_eof_in_string);
        if (c != expected) return fault_at_byte(MessageId::json_unpaired_surrogate);
        ++p_;
      }
      std::uint32_t low;
      VK_TRY(read_hex_unit(low));
      if (low < 0xDC00 || low > 0xDFFF) return fault_after_byte(MessageId::json_lone_surrogate);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, unit);
    return Status();
  }

  Status read_hex_unit(std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int c;
      VK_TRY(next_byte(c));
      if (c < 0) return fault_after_byte(MessageId::json_eof_in_string);
      const int digit = hex_value(c);
      if (digit < 0) return fault_at_byte(MessageId::json_invalid_escape);
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
      ++p_;
    }
    return Status();
  }

  ArtifactStream& stream_;
  // The peeked bytes: view_ is their start, p_ the next unread one.
  const unsigned char* view_ = nullptr;
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t view_offset_ = 0;  // artifact offset of view_
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // artifact offset of the current line's first byte
  JsonStructuralIndex index_;     // of the peeked bytes
  JsonTreeBuilder builder_;
  std::vector<JsonObjectShape> shapes_;  // of the last object closed at each level
  std::string number_;                   // the bytes of a number read byte by byte
  std::string text_;                     // a string that needs decoding or spans refills
};

#undef VK_HOT

}  // namespace

Result<JsonDocument> read_json_document(ArtifactStream stream) {
  Result<JsonDocument> document = JsonReader(stream).read();
  stream.release();
  return document;
}

}  // namespace vellumkite
