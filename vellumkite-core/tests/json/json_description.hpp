// JSON values written out with their number kinds marked, for exact
// comparisons in the JSON reader's and the JSON value's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json/json_reader.hpp"
#include "test_support.hpp"

namespace vellumkite::testing {

// A value written out with its number kinds marked: u for non-negative
// integers, n for negative ones, f for floats (17 significant digits), and
// object members in the tree's key order.
inline std::string describe(JsonValue value) {
  char number[40];
  switch (value.kind()) {
    case JsonKind::kNull: return "null";
    case JsonKind::kBool: return value.boolean() ? "true" : "false";
    case JsonKind::kNonNegativeInteger: return "u" + std::to_string(value.non_negative_integer());
    case JsonKind::kNegativeInteger: return "n" + std::to_string(value.negative_integer());
    case JsonKind::kFloat:
      std::snprintf(number, sizeof number, "f%.17g", value.float_value());
      return number;
    case JsonKind::kString: return "'" + std::string(value.string()) + "'";
    case JsonKind::kArray: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        out += (i ? "," : "") + describe(value.element(i));
      }
      return out + "]";
    }
    case JsonKind::kObject: {
      std::string out = "{";
      for (std::size_t i = 0; i < value.size(); ++i) {
        out += (i ? "," : "") + std::string(value.member_key(i)) + ":" +
               describe(value.member_value(i));
      }
      return out + "}";
    }
  }
  return "?";
}

// The description of the document, or the failure's message.
inline std::string read_described(const std::string& bytes,
                                  StreamShape shape = stream_shapes()[0]) {
  Result<JsonDocument> document = read_json_document(stream_of(bytes, shape));
  if (!document.ok()) return "failure: " + document.failure().message;
  return describe(document->root());
}

struct DocumentCase {
  std::string bytes;
  std::string expected;  // describe() of the root
};

inline void expect_documents(const std::vector<DocumentCase>& cases) {
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(read_described(c.bytes), c.expected);
  }
}

}  // namespace vellumkite::testing
