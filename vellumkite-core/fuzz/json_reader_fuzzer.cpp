// The JSON reader against a plain recursive parser of the same strict
// grammar over the whole input in memory: both accept the same documents
// and build the same tree (numbers of the same kind and bits, with strtod
// for the floats; objects sorted by key, the last of a repeated key kept).
// Faults must not depend on where the stream's refills fall.
//
// Input: one settings byte (the second stream shape), then the document.
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "json/json_reader.hpp"

namespace vellumkite::fuzz {
namespace {

// `kind` decides how the rest is read: `bits` holds a bool as 0 or 1, a negative integer in two's
// complement and a float as its raw bits, while `text`, `elements` and `members` serve strings,
// arrays and objects.
struct PlainJson {
  JsonKind kind = JsonKind::kNull;
  std::uint64_t bits = 0;  // bool, integers, and a float's bits
  std::string text;
  std::vector<PlainJson> elements;
  std::map<std::string, PlainJson> members;  // std::string orders bytes as unsigned
};

// A recursive descent over `text_` with one cursor, `p_`, that only moves forward. Each parse step
// returns false at the first fault and leaves its output half built, so the result counts only if
// parse() returned true. The cursor is never reset, so one parser serves one parse.
class PlainJsonParser {
 public:
  explicit PlainJsonParser(std::string_view text) : text_(text) {}

  bool parse(PlainJson& out) {
    skip_whitespace();
    if (!value(out, 1)) return false;
    skip_whitespace();
    // Anything but whitespace after the value is a fault. Empty input has failed already, because
    // value() refuses the end of the text.
    return p_ == text_.size();
  }

 private:
  // Arrays and objects count together and the outermost is depth 1, so 127 nested containers pass
  // and the 128th is refused. A scalar inside the 127th is fine, as only containers check the
  // depth. The limit also bounds the recursion here and in require_same_tree.
  static constexpr std::size_t kDepthLimit = 127;

  bool at(char c) const { return p_ < text_.size() && text_[p_] == c; }
  bool digit() const { return p_ < text_.size() && text_[p_] >= '0' && text_[p_] <= '9'; }

  void skip_whitespace() {
    while (p_ < text_.size() &&
           (text_[p_] == ' ' || text_[p_] == '\t' || text_[p_] == '\n' || text_[p_] == '\r')) {
      ++p_;
    }
  }

  // Steps over a closing quote or bracket.
  bool close() {
    ++p_;
    return true;
  }

  bool word(std::string_view expected) {
    // Near the end substr yields a shorter piece, which compares unequal. What follows the word is
    // left to the caller: "truex" fails there because x is no comma, bracket or end of text.
    if (text_.substr(p_, expected.size()) != expected) return false;
    p_ += expected.size();
    return true;
  }

  // Callers skip whitespace beforehand, so the current byte alone picks the kind. Bytes that start
  // nothing else go to number(), which refuses them unless they are a minus sign or a digit.
  bool value(PlainJson& out, std::size_t depth) {
    if (p_ == text_.size()) return false;
    switch (text_[p_]) {
      case '{': return object(out, depth);
      case '[': return array(out, depth);
      case '"': out.kind = JsonKind::kString; return string(out.text);
      case 't':
        out.kind = JsonKind::kBool;
        out.bits = 1;
        return word("true");
      case 'f': out.kind = JsonKind::kBool; return word("false");
      case 'n': out.kind = JsonKind::kNull; return word("null");
      default: return number(out);
    }
  }

  bool array(PlainJson& out, std::size_t depth) {
    if (depth > kDepthLimit) return false;
    out.kind = JsonKind::kArray;
    ++p_;
    skip_whitespace();
    // The empty array is handled only here, before the loop. After a comma a value is required, so
    // "[1,]" fails when value() meets the bracket.
    if (at(']')) return close();
    for (;;) {
      skip_whitespace();
      // The element is parsed in place. The recursion adds to the child's own vectors and not to
      // this one, so the reference from back() stays valid.
      out.elements.emplace_back();
      if (!value(out.elements.back(), depth + 1)) return false;
      skip_whitespace();
      if (at(']')) return close();
      if (!at(',')) return false;
      ++p_;
    }
  }

  bool object(PlainJson& out, std::size_t depth) {
    if (depth > kDepthLimit) return false;
    out.kind = JsonKind::kObject;
    ++p_;
    skip_whitespace();
    if (at('}')) return close();
    for (;;) {
      skip_whitespace();
      // string() appends to its argument, so each member needs a fresh key.
      std::string key;
      if (!at('"') || !string(key)) return false;
      skip_whitespace();
      if (!at(':')) return false;
      ++p_;
      skip_whitespace();
      PlainJson member;
      if (!value(member, depth + 1)) return false;
      // Assignment replaces an earlier member of the same key: {"a":1,"a":2} keeps one member with
      // value 2. Parsing into a separate `member` stops the two values from mixing.
      out.members[key] = std::move(member);
      skip_whitespace();
      if (at('}')) return close();
      if (!at(',')) return false;
      ++p_;
    }
  }

  // Takes exactly four hex digits of either case and leaves the cursor after them. For 00e9 the
  // unit grows through 0, 0, 0xE and 0xE9.
  bool hex_unit(std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == text_.size()) return false;
      const char c = text_[p_];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Expects a scalar value, which string() ensures by refusing lone surrogates. U+20AC, for
  // example, takes the three-byte branch and gives E2 82 AC.
  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // At the opening quote.
  bool string(std::string& out) {
    ++p_;
    for (;;) {
      if (p_ == text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[p_]);
      if (c == '"') return close();
      // Control bytes below 0x20 must be written as escapes; 0x7F may stand as it is.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++p_ == text_.size()) return false;
        // The cursor moves past the escape letter here, so the `continue` paths below already
        // stand on the next unread byte.
        const char e = text_[p_++];
        static const std::string_view kEscapes = "\"\\/bfnrt";
        static const std::string_view kDecoded = "\"\\/\b\f\n\r\t";
        if (kEscapes.find(e) != std::string_view::npos) {
          // The two tables pair up by position: n is at index 5 in the first, and the newline is
          // at index 5 in the second.
          out += kDecoded[kEscapes.find(e)];
          continue;
        }
        if (e != 'u') return false;
        std::uint32_t unit;
        if (!hex_unit(unit)) return false;
        // A low surrogate is valid only as the second half of a pair, which the next branch
        // consumes.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          std::uint32_t low;
          if (!word("\\u") || !hex_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
          // Joins the ten payload bits of each half: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
          // 0x1F600.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(out, unit);
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++p_;
        continue;
      }
      // One UTF-8 sequence, decoded to check that it is the shortest form
      // of a scalar value.
      const std::size_t length = c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 0;
      // Length 0 stands for a byte that cannot lead a sequence, such as a stray continuation byte.
      // The bounds test keeps the loop below inside the text.
      if (length == 0 || p_ + length > text_.size()) return false;
      // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three and 0x07 for
      // four.
      std::uint32_t cp = c & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text_[p_ + k]);
        if (next >> 6 != 2) return false;
        cp = cp << 6 | (next & 0x3F);
      }
      static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
      // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
      // Surrogates and values past 0x10FFFF are refused too.
      if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      out.append(text_.substr(p_, length));
      p_ += length;
    }
  }

  bool number(PlainJson& out) {
    const std::size_t start = p_;
    const bool negative = at('-');
    if (negative) ++p_;
    if (!digit()) return false;
    // A leading zero ends the integer part. For "01" the number is 0, and the leftover 1 makes the
    // caller fail.
    if (at('0')) {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    bool integer = true;
    if (at('.')) {
      integer = false;
      ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    if (at('e') || at('E')) {
      integer = false;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    // The copy gives the strto functions the terminating null that a view into the input lacks.
    const std::string token(text_.substr(start, p_ - start));
    if (integer) {
      // These functions set errno on overflow but do not clear it on success, so an old value
      // would be mistaken for a range error.
      errno = 0;
      if (!negative) {
        const unsigned long long value = std::strtoull(token.c_str(), nullptr, 10);
        // On overflow control falls through to the float path, so 18446744073709551616 becomes a
        // float instead of a fault.
        if (errno == 0) {
          out.kind = JsonKind::kNonNegativeInteger;
          out.bits = value;
          return true;
        }
      } else {
        const long long value = std::strtoll(token.c_str(), nullptr, 10);
        // "-0" is passed on to the float path, where strtod keeps its sign as -0.0. Integers below
        // the int64 range go the same way.
        if (errno == 0 && value != 0) {
          out.kind = JsonKind::kNegativeInteger;
          out.bits = static_cast<std::uint64_t>(value);
          return true;
        }
      }
    }
    const double value = std::strtod(token.c_str(), nullptr);
    // Overflow to infinity, as with 1e999, is a fault, whereas a tiny number that underflows to
    // zero is accepted.
    if (std::isinf(value)) return false;
    out.kind = JsonKind::kFloat;
    std::memcpy(&out.bits, &value, 8);
    return true;
  }

  std::string_view text_;
  std::size_t p_ = 0;
};

void require_same_tree(JsonValue value, const PlainJson& expected) {
  // The kinds must agree before anything is read, since the kind selects both the accessor below
  // and the field of `expected` that holds the value.
  FUZZ_REQUIRE(value.kind() == expected.kind, "the same kind of value");
  switch (value.kind()) {
    case JsonKind::kNull: break;
    case JsonKind::kBool:
      FUZZ_REQUIRE(value.boolean() == (expected.bits != 0), "the same bool");
      break;
    case JsonKind::kNonNegativeInteger:
      FUZZ_REQUIRE(value.non_negative_integer() == expected.bits, "the same integer");
      break;
    case JsonKind::kNegativeInteger:
      FUZZ_REQUIRE(static_cast<std::uint64_t>(value.negative_integer()) == expected.bits,
                   "the same negative integer");
      break;
    case JsonKind::kFloat: {
      double bits_value;
      std::memcpy(&bits_value, &expected.bits, 8);
      FUZZ_REQUIRE(same_bits(value.float_value(), bits_value), "the same float, bit for bit");
      break;
    }
    case JsonKind::kString: FUZZ_REQUIRE(value.string() == expected.text, "the same string"); break;
    case JsonKind::kArray:
      // Equal sizes are required before the loop so that the index is valid on both sides.
      FUZZ_REQUIRE(value.size() == expected.elements.size(), "arrays of the same size");
      for (std::size_t i = 0; i < value.size(); ++i) {
        require_same_tree(value.element(i), expected.elements[i]);
      }
      break;
    case JsonKind::kObject: {
      FUZZ_REQUIRE(value.size() == expected.members.size(), "objects of the same size");
      std::size_t i = 0;
      for (const auto& [key, member] : expected.members) {
        // The map iterates in byte order, so walking it beside the index checks the sorting, and
        // the equal sizes rule out leftover duplicates.
        FUZZ_REQUIRE(value.member_key(i) == key, "members in key order, each key once");
        require_same_tree(value.member_value(i), member);
        const std::optional<JsonValue> found = value.member(key);
        FUZZ_REQUIRE(found.has_value(), "every key is found by lookup");
        require_same_tree(*found, member);
        ++i;
      }
      // Probes for lookups that must miss, with keys chosen to fall at different places in the
      // order; one that the document does contain is skipped.
      for (std::string_view absent : {"", "\x7f", "\xff", "id", "nodes"}) {
        if (expected.members.count(std::string(absent)) != 0) continue;
        FUZZ_REQUIRE(!value.member(absent).has_value(), "a key that is not there is not found");
        FUZZ_REQUIRE(value.member_or_null(absent).is_null(), "a missing member reads as null");
      }
      break;
    }
  }
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  fuzz::FuzzInput input(data, size);
  const vellumkite::fuzz::StreamShape shape = fuzz::other_shape(input);
  const std::string_view text = input.rest();

  const Result<JsonDocument> read = read_json_document(fuzz::stream_of(text));
  const Result<JsonDocument> reshaped = read_json_document(fuzz::stream_of(text, shape));
  // Once this holds, a failed `read` means that `reshaped` failed too, so its failure can be read
  // below.
  FUZZ_REQUIRE(read.ok() == reshaped.ok(), "reading does not depend on the stream's shape");
  fuzz::PlainJson expected;
  const bool valid = fuzz::PlainJsonParser(text).parse(expected);
  FUZZ_REQUIRE(read.ok() == valid, "the reader accepts exactly the documents of the grammar");
  if (!read.ok()) {
    const Failure& failure = read.failure();
    fuzz::check_failure(failure, {FailureCategory::kDecode});
    FUZZ_REQUIRE(failure.message == reshaped.failure().message,
                 "a fault is placed the same whatever the refills");
    // Searching from the end finds the position suffix even if the text before it contains the
    // same words, and `at > 0` demands some description ahead of it.
    const std::size_t at = failure.message.rfind(" at line ");
    FUZZ_REQUIRE(at != std::string::npos && at > 0, "a fault says where it is");
    FUZZ_REQUIRE(failure.message.find(" column ", at) != std::string::npos,
                 "a fault gives its column");
    return 0;
  }
  // Both trees are held against the plain parser's, which also shows them equal to each other.
  fuzz::require_same_tree(read->root(), expected);
  fuzz::require_same_tree(reshaped->root(), expected);
  return 0;
}
