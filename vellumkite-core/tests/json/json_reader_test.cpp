#include "json/json_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/json_description.hpp"
#include "test_support.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite {
namespace {

using testing::describe;
using testing::DocumentCase;
using testing::expect_documents;
using testing::read_described;
using testing::stream_of;
using testing::stream_shapes;

// Numbers are scanned in place when they end within the buffer and byte by
// byte when they reach its end: read each alone and inside an array, through
// buffers of every shape.
TEST(JsonReader, GivesNumbersTheKindTheirSpellingFixes) {
  const std::vector<DocumentCase> cases = {
      {"0", "u0"},
      {"7", "u7"},
      {"9999999999999999999", "u9999999999999999999"},
      {"18446744073709551615", "u18446744073709551615"},
      {"18446744073709551616", "f1.8446744073709552e+19"},
      {"100000000000000000000", "f1e+20"},
      {"-1", "n-1"},
      {"-9223372036854775808", "n-9223372036854775808"},
      {"-9223372036854775809", "f-9.2233720368547758e+18"},
      {"-18446744073709551616", "f-1.8446744073709552e+19"},
      {"-0", "f-0"},
      {"-0.0", "f-0"},
      {"0.0", "f0"},
      {"1.0", "f1"},
      {"1e3", "f1000"},
      {"1E+2", "f100"},
      {"25e-1", "f2.5"},
      {"0.1", "f0.10000000000000001"},
      {"123456789012345678901234567890", "f1.2345678901234568e+29"},
      {"1.7976931348623157e308", "f1.7976931348623157e+308"},
      {"4.9406564584124654e-324", "f4.9406564584124654e-324"},
      // Underflow is no error: the nearest binary64 is a zero.
      {"1e-400", "f0"},
      {"-1e-400", "f-0"},
  };
  for (const DocumentCase& c : cases) {
    for (const testing::StreamShape shape : stream_shapes()) {
      SCOPED_TRACE(c.bytes + " read in pieces of " + std::to_string(shape.chunk) +
                   " through a buffer of " + std::to_string(shape.buffer));
      EXPECT_EQ(read_described(c.bytes, shape), c.expected);
      EXPECT_EQ(read_described("[" + c.bytes + "," + c.bytes + "]", shape),
                "[" + c.expected + "," + c.expected + "]");
    }
  }
}

// Short decimals take the reader's own conversion: each must give the very
// bits of the general one, also where it hands a number over to it (16
// digits, an exponent, a refill inside the number).
TEST(JsonReader, ConvertsShortDecimalsAsTheGeneralConversionDoes) {
  std::vector<std::string> tokens = {"0.49",
                                     "5.01",
                                     "-0.5",
                                     "-0.0",
                                     "0.000",
                                     "0.1",
                                     "0.3",
                                     "2.675",
                                     "-123.456",
                                     "0.000000000000001",
                                     "0.0000000000000001",
                                     "12345678901234.5",
                                     "123456789012345.6",
                                     "999999999999999.9",
                                     "99999999999999.99",
                                     "9007199254740993.0",
                                     "1.00000000000000",
                                     "1.5e0",
                                     "1.5E-3",
                                     "10.25",
                                     "7.0"};
  // Mantissas of 1 to 17 digits, split at every place.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const int digits = 1 + static_cast<int>((state >> 33) % 17);
    std::string mantissa = std::to_string(state >> 1).substr(0, static_cast<std::size_t>(digits));
    const std::size_t split = 1 + (state >> 40) % static_cast<std::size_t>(digits);
    std::string token = mantissa.substr(0, split) + "." + mantissa.substr(split);
    if (split == mantissa.size()) token = "0." + mantissa;
    if ((state >> 20) & 1) token = "-" + token;
    tokens.push_back(token);
  }
  std::string bytes = "[";
  for (const std::string& token : tokens) bytes += token + ",";
  bytes.back() = ']';
  for (const testing::StreamShape shape : {stream_shapes()[0], stream_shapes()[5]}) {
    Result<JsonDocument> document = read_json_document(stream_of(bytes, shape));
    ASSERT_TRUE(document.ok()) << document.failure().message;
    ASSERT_EQ(document->root().size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      SCOPED_TRACE(tokens[i]);
      const JsonValue value = document->root().element(i);
      ASSERT_EQ(value.kind(), JsonKind::kFloat);
      double expected = 0.0;
      ASSERT_EQ(convert_float64(tokens[i], LeadingPlus::kRejected, expected), TokenOutcome::kOk);
      const double read = value.float_value();
      EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " vs " << expected;
    }
  }
}

TEST(JsonReader, DecodesStringsEscapesAndSurrogatePairs) {
  expect_documents({
      {"\"\"", "''"},
      {"\"plain text\"", "'plain text'"},
      {R"("\"\\\/\b\f\n\r\t")", "'\"\\/\b\f\n\r\t'"},
      {R"("\u0041\u00e9\u20AC")", "'A\xC3\xA9\xE2\x82\xAC'"},
      {R"("\uD834\uDD1E")", "'\xF0\x9D\x84\x9E'"},
      {R"("\udbff\udfff")", "'\xF4\x8F\xBF\xBF'"},
      {R"("\u0000")", std::string("'\0'", 3)},
      {"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF \x7F\"",
       "'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF \x7F'"},
      {" \t\r\n[ true , false , null ] \r\n\t ", "[true,false,null]"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"[[],{}]", "[[],{}]"},
  });
}

// Strings are scanned in blocks of eight bytes: put each kind of byte that
// ends a plain run at every offset of a block.
TEST(JsonReader, FindsTheEndOfEveryPlainRun) {
  for (std::size_t offset = 0; offset < 20; ++offset) {
    SCOPED_TRACE(offset);
    const std::string before(offset, 'a');
    const std::string after(11, 'z');
    const std::string column = std::to_string(offset + 2);
    EXPECT_EQ(read_described("\"" + before + "\""), "'" + before + "'");
    EXPECT_EQ(read_described("\"" + before + "\\t" + after + "\""),
              "'" + before + "\t" + after + "'");
    EXPECT_EQ(read_described("\"" + before + "\xC3\xA9" + after + "\""),
              "'" + before + "\xC3\xA9" + after + "'");
    EXPECT_EQ(read_described("\"" + before + "\x7F" + after + "\""),
              "'" + before + "\x7F" + after + "'");
    EXPECT_EQ(read_described("\"" + before + "\x1F" + after + "\""),
              "failure: control character (\\u0000-\\u001F) found while parsing a string at line 1 "
              "column " +
                  column);
    EXPECT_EQ(read_described("\"" + before + "\xFF" + after + "\""),
              "failure: invalid unicode code point at line 1 column " + column);
    EXPECT_EQ(read_described("\"" + before + "\" " + after),
              "failure: trailing characters at line 1 column " + std::to_string(offset + 4));
  }
}

struct FaultCase {
  std::string bytes;
  std::string message;
};

TEST(JsonReader, ReportsEachFaultWithItsLineAndColumn) {
  const std::vector<FaultCase> cases = {
      // The artifact ends.
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n\n", "EOF while parsing a value at line 3 column 0"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,\n", "EOF while parsing an object at line 2 column 0"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uD800\\", "EOF while parsing a string at line 1 column 8"},
      {"\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      // A byte-order mark is no whitespace.
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"]", "expected value at line 1 column 1"},
      {"True", "expected value at line 1 column 1"},
      {"[+1]", "expected value at line 1 column 2"},
      {".5", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"'a'", "expected value at line 1 column 1"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nulx", "expected ident at line 1 column 4"},
      {"fa1se", "expected ident at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"}", "expected `:` at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1]", "expected `,` or `}` at line 1 column 7"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,\n  ]", "trailing comma at line 2 column 3"},
      // Numbers: no leading zeros, digits after "." and after the exponent.
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-a", "invalid number at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[0, -1.5e309]", "number out of range at line 1 column 12"},
      {"1" + std::string(309, '0'), "number out of range at line 1 column 310"},
      // Strings.
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\U0041\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\uD800\\uZZZZ\"", "invalid escape at line 1 column 10"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {std::string("\"\0\"", 3),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      // A line feed at fault counts as read, so it has begun the next line;
      // a tab or a carriage return is a byte of its own line.
      {"{\"a\":\"x\n\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"a\":\"x\t\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\"a\":\"x\r\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"[1,\n\"a\nb\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 3 column 0"},
      {"[\"\\\n\"]", "invalid escape at line 2 column 0"},
      {"[\"\\u12\n\"]", "invalid escape at line 2 column 0"},
      {"[\"\\uD800\n\"]", "unexpected end of hex escape at line 2 column 0"},
      {"[\"\xC3\n\"]", "invalid unicode code point at line 2 column 0"},
      {"[tr\nue]", "expected ident at line 2 column 0"},
      {"[1.\n5]", "invalid number at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xE0\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xF0\x8F\xBF\xBF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xF5\x80\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 4"},
      // After the value only whitespace may follow.
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"nullx", "trailing characters at line 1 column 5"},
      {"\"a\"\"b\"", "trailing characters at line 1 column 4"},
      {"[]\n\n  ]", "trailing characters at line 3 column 3"},
      {"{}\xEF\xBB\xBF", "trailing characters at line 1 column 3"},
      // Columns count bytes, also those of a multi-byte character, and a
      // carriage return is an ordinary byte of its line.
      {"[\"\xC3\xA9\", x]", "expected value at line 1 column 8"},
      {"[1,\r\n2,]", "trailing comma at line 2 column 3"},
      {"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
  };
  for (const FaultCase& c : cases) {
    for (const testing::StreamShape shape : stream_shapes()) {
      SCOPED_TRACE(c.bytes + " read in pieces of " + std::to_string(shape.chunk) +
                   " through a buffer of " + std::to_string(shape.buffer));
      Result<JsonDocument> document = read_json_document(stream_of(c.bytes, shape));
      ASSERT_FALSE(document.ok());
      EXPECT_EQ(document.failure().message, c.message);
      EXPECT_EQ(document.failure().category, FailureCategory::kDecode);
    }
  }
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
  std::string bytes;
  for (std::size_t i = 0; i < depth; ++i) bytes += "{\"k\":";
  return bytes + "0" + std::string(depth, '}');
}

TEST(JsonReader, NestsAtMost127Levels) {
  for (const std::string& bytes : {nested_arrays(127), nested_objects(127)}) {
    SCOPED_TRACE(bytes.substr(0, 10));
    Result<JsonDocument> document = read_json_document(stream_of(bytes));
    ASSERT_TRUE(document.ok()) << document.failure().message;
    JsonValue value = document->root();
    std::size_t depth = 0;
    while (value.kind() == JsonKind::kArray || value.kind() == JsonKind::kObject) {
      ++depth;
      if (value.size() == 0) break;
      value = value.kind() == JsonKind::kArray ? value.element(0) : value.member_value(0);
    }
    EXPECT_EQ(depth, kJsonDepthLimit);
  }
  // The opening bracket of the 128th level is at fault, wherever it comes.
  const std::vector<FaultCase> cases = {
      {nested_arrays(128), "recursion limit exceeded at line 1 column 128"},
      {nested_objects(128), "recursion limit exceeded at line 1 column 636"},
      {"[" + nested_objects(127) + "]", "recursion limit exceeded at line 1 column 632"},
      {"[[]," + nested_arrays(127) + "]", "recursion limit exceeded at line 1 column 131"},
      {std::string(1000000, '['), "recursion limit exceeded at line 1 column 128"},
      {nested_arrays(1000000), "recursion limit exceeded at line 1 column 128"},
      {nested_objects(1000000), "recursion limit exceeded at line 1 column 636"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 10));
    Result<JsonDocument> document = read_json_document(stream_of(c.bytes));
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(document.failure().message, c.message);
    EXPECT_EQ(document.failure().category, FailureCategory::kDecode);
  }
}

// Nodes and string bytes are kept in blocks that must never move: fill
// several, with values larger than a block and small ones after them.
TEST(JsonReader, KeepsValuesThatOutgrowABlock) {
  constexpr std::size_t kElements = 1200000;
  const std::string long_text(100000, 'x');
  std::string bytes = "{\"long\":\"" + long_text + "\",\"many\":[";
  for (std::size_t i = 0; i < kElements; ++i) bytes += i % 2 ? "1," : "[2],";
  bytes += "{\"a\":\"b\"}],\"after\":\"" + long_text + "y\"}";
  Result<JsonDocument> document = read_json_document(stream_of(bytes));
  ASSERT_TRUE(document.ok()) << document.failure().message;
  const JsonValue root = document->root();
  EXPECT_EQ(root.member_or_null("long").string(), long_text);
  EXPECT_EQ(root.member_or_null("after").string(), long_text + "y");
  const JsonValue many = root.member_or_null("many");
  ASSERT_EQ(many.size(), kElements + 1);
  EXPECT_EQ(describe(many.element(0)), "[u2]");
  EXPECT_EQ(describe(many.element(kElements - 1)), "u1");
  EXPECT_EQ(describe(many.element(kElements)), "{a:'b'}");
  std::size_t total = 0;
  for (std::size_t i = 0; i < kElements; i += 2)
    total += many.element(i).element(0).non_negative_integer();
  EXPECT_EQ(total, kElements);
}

// Keys repeat in every element of a list and share their stored bytes, and
// objects of the same keys share one list of them; two keys that the reader
// files in the same place ("ai" and "kb"), lists that it files in the same
// place (as many keys, ends of the same lengths), a key spelt with an
// escape, and the empty key must each keep their own text.
TEST(JsonReader, KeepsEveryKeyOfElementsThatRepeatThem) {
  expect_documents({
      {R"([{"ai":1,"kb":2},{"kb":3,"ai":4},{"ai":5}])", "[{ai:u1,kb:u2},{ai:u4,kb:u3},{ai:u5}]"},
      {R"([{"a\u0062":1},{"ab":2,"":3},{"":4,"ba":5}])", "[{ab:u1},{:u3,ab:u2},{:u4,ba:u5}]"},
      {R"([{"ab":1,"cd":2},{"ab":3,"ce":4},{"ab":5,"cd":6},{"xy":{"ab":7,"cd":8}}])",
       "[{ab:u1,cd:u2},{ab:u3,ce:u4},{ab:u5,cd:u6},{xy:{ab:u7,cd:u8}}]"},
      // Keys whose spelling, quotes and colon included, fills 16 bytes or
      // passes them, differing from the shape's only in their last byte.
      {R"([{"abcdefghijklm":1},{"abcdefghijklx":2},{"abcdefghijklm":3},{"abcdefghijkl":4}])",
       "[{abcdefghijklm:u1},{abcdefghijklx:u2},{abcdefghijklm:u3},{abcdefghijkl:u4}]"},
      {R"([{"abcdefghijklmn":1},{"abcdefghijklmx":2},{"abcdefghijklmn":3},{"abcdefghijklm":4}])",
       "[{abcdefghijklmn:u1},{abcdefghijklmx:u2},{abcdefghijklmn:u3},{abcdefghijklm:u4}]"},
  });
  Result<JsonDocument> document = read_json_document(stream_of(R"([{"kb":1},{"ai":2}])"));
  ASSERT_TRUE(document.ok()) << document.failure().message;
  EXPECT_EQ(describe(document->root().element(1).member_or_null("ai")), "u2");
  EXPECT_TRUE(document->root().element(1).member_or_null("kb").is_null());
}

// An object whose keys repeat, as written, those of the last object closed
// at its level is laid out as that one was. Every way of departing from
// that shape must fall back to the general reading, and the next sibling
// follow the departed one; through buffers of every shape, so that keys
// also straddle refills.
TEST(JsonReader, ReadsSiblingsThatDepartFromTheShapeBeforeThem) {
  const std::vector<DocumentCase> siblings = {
      {R"({"node":3,"weight":4})", "{node:u3,weight:u4}"},
      {R"({"node":3})", "{node:u3}"},
      {R"({"node":3,"weight":4,"attrs":{"a":[]}})", "{attrs:{a:[]},node:u3,weight:u4}"},
      {R"({"weight":4,"node":3})", "{node:u3,weight:u4}"},
      {R"({"node":3,"node":4})", "{node:u4}"},
      {R"({"node":3,"weight":4,"weight":5})", "{node:u3,weight:u5}"},
      {R"({"nod":3,"weight":4})", "{nod:u3,weight:u4}"},
      {R"({"nodes":3,"weight":4})", "{nodes:u3,weight:u4}"},
      {R"({"edge":3,"weight":4})", "{edge:u3,weight:u4}"},
      {R"({"node?:":3,"weight":4})", "{node?::u3,weight:u4}"},
      {R"({"no\u0064e":3,"weight":4})", "{node:u3,weight:u4}"},
      {R"({"node\n":3,"weight":4})", "{node\n:u3,weight:u4}"},
      {R"({ "node" : 3 , "weight" :4})", "{node:u3,weight:u4}"},
      {R"({"weight":{"node":1,"weight":2},"node":3})", "{node:u3,weight:{node:u1,weight:u2}}"},
      {"{}", "{}"},
      {"7", "u7"},
  };
  for (const DocumentCase& sibling : siblings) {
    const std::string bytes =
        R"([{"node":1,"weight":2},)" + sibling.bytes + "," + sibling.bytes + "]";
    const std::string expected =
        "[{node:u1,weight:u2}," + sibling.expected + "," + sibling.expected + "]";
    for (const testing::StreamShape shape : stream_shapes()) {
      SCOPED_TRACE(bytes + " read in pieces of " + std::to_string(shape.chunk) +
                   " through a buffer of " + std::to_string(shape.buffer));
      EXPECT_EQ(read_described(bytes, shape), expected);
    }
  }
  // A shape with a repeated key, and shapes of nested objects, kept apart by level.
  expect_documents({
      {R"([{"a":1,"a":2},{"a":3,"a":4}])", "[{a:u2},{a:u4}]"},
      {R"([{"k":{"x":1,"y":2}},{"k":{"x":3}},{"k":{"x":4,"y":5}}])",
       "[{k:{x:u1,y:u2}},{k:{x:u3}},{k:{x:u4,y:u5}}]"},
  });
  // A level whose objects keep changing keys stops recording shapes for a
  // while; objects that follow a stale shape, or settle on a new one, still
  // read as written.
  std::string varying = "[";
  std::string varying_expected = "[";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    const bool settled = i >= 200 && i % 50 != 0;
    const std::string key = settled ? "c" : i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "d";
    varying += (i ? "," : "") + std::string("{\"") + key + "\":" + n + ",\"w\":" + n + "}";
    varying_expected += (i ? "," : "") + std::string("{") + key + ":u" + n + ",w:u" + n + "}";
  }
  expect_documents({{varying + "]", varying_expected + "]"}});
  // A fault in or just after a key that matches the shape so far.
  const std::vector<FaultCase> faults = {
      {"[{\"node\":1},{\"no\x01"
       "de\":1}]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 17"},
      {"[{\"node\":1},{\"node\xFF\":1}]", "invalid unicode code point at line 1 column 19"},
      {"[{\"node\":1},{\"node\"1}]", "expected `:` at line 1 column 20"},
      {"[{\"node\":1},\n{\"node\":}]", "expected value at line 2 column 9"},
      {"[{\"node\":1},{\"nod", "EOF while parsing a string at line 1 column 17"},
      {"[{\"node\":1},{\"node\":", "EOF while parsing a value at line 1 column 20"},
  };
  for (const FaultCase& c : faults) {
    for (const testing::StreamShape shape : stream_shapes()) {
      SCOPED_TRACE(c.bytes + " through a buffer of " + std::to_string(shape.buffer));
      EXPECT_EQ(read_described(c.bytes, shape), "failure: " + c.message);
    }
  }
}

// A document of the shape the HIF decoder reads, with strings, escapes and
// multi-byte characters at every offset relative to the buffer's refills.
std::string hif_like_document(int incidences) {
  std::string bytes = "{\"network-type\": \"undirected\",\n \"incidences\": [\n";
  for (int i = 0; i < incidences; ++i) {
    bytes += "  {\"node\": " + std::to_string(i % 17) + ", \"edge\": \"e" + std::to_string(i) +
             "\\u00e9\xE2\x82\xAC\", \"weight\": " + std::to_string(i) + ".25e-1, \"attrs\": {" +
             "\"k\\n\": [-" + std::to_string(i) + ", true, null]}}";
    bytes += i + 1 < incidences ? ",\n" : "\n";
  }
  return bytes + "]}";
}

TEST(JsonReader, ReadsTheSameTreeWhateverTheBufferRefills) {
  const std::string bytes = hif_like_document(300);
  Result<JsonDocument> document = read_json_document(stream_of(bytes));
  ASSERT_TRUE(document.ok()) << document.failure().message;
  const JsonValue incidences = document->root().member_or_null("incidences");
  ASSERT_EQ(incidences.size(), 300u);
  EXPECT_EQ(describe(incidences.element(299)),
            "{attrs:{k\n:[n-299,true,null]},edge:'e299\xC3\xA9\xE2\x82\xAC',node:u10,"
            "weight:f29.925000000000001}");
  const std::string expected = describe(document->root());
  for (const testing::StreamShape shape : stream_shapes()) {
    SCOPED_TRACE(std::to_string(shape.chunk) + "/" + std::to_string(shape.buffer));
    EXPECT_EQ(read_described(bytes, shape), expected);
  }
  // Only the very last byte is wrong, on line 303.
  const std::string cut = bytes.substr(0, bytes.size() - 1) + "]";
  for (const testing::StreamShape shape : stream_shapes()) {
    SCOPED_TRACE(std::to_string(shape.chunk) + "/" + std::to_string(shape.buffer));
    EXPECT_EQ(read_described(cut, shape), "failure: expected `,` or `}` at line 303 column 2");
  }
}

TEST(JsonReader, PassesStreamFailuresThroughAndReleasesTheStream) {
  for (const std::string& bytes : std::vector<std::string>{"", "[1, 2", "{\"a\": \"tex"}) {
    SCOPED_TRACE(bytes);
    Result<JsonDocument> document = read_json_document(testing::failing_stream(bytes));
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(document.failure().message, "truncated input");
    EXPECT_EQ(document.failure().category, FailureCategory::kIo);
    EXPECT_TRUE(document.failure().io_error.has_value());
  }
  for (const std::string& bytes :
       std::vector<std::string>{"{\"a\": [1, 2]} ", "{\"a\": [1, 2]} x", "[1, 2"}) {
    SCOPED_TRACE(bytes);
    int released = 0;
    (void)read_json_document(testing::watched_stream(bytes, [&] { ++released; }));
    EXPECT_EQ(released, 1);
  }
}

// The public HIF standard's samples: compliant or not for HIF, every one is
// a well-formed JSON object.
TEST(JsonReader, ReadsTheHifStandardSamples) {
  const std::filesystem::path root =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "hif";
  std::size_t samples = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    ++samples;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    Result<JsonDocument> document = read_json_document(stream_of(contents.str()));
    ASSERT_TRUE(document.ok()) << document.failure().message;
    const JsonValue value = document->root();
    EXPECT_EQ(value.kind(), JsonKind::kObject);
    if (entry.path().filename() != "empty.json") {
      EXPECT_EQ(value.member_or_null("incidences").kind(), JsonKind::kArray);
    }
  }
  EXPECT_GT(samples, 0u);
}

}  // namespace
}  // namespace vellumkite
