/*
 * Feeds HIF documents to decode_hif together with a recipe and compares the resulting components,
 * or the failure, as text. Most cases go through decode_described; expect_failures and
 * expect_samples run tables of cases on top of it, while the tests with large documents or failing
 * streams also call decode_hif directly. The recipe fixes ID types, direction and the weight and
 * attributes of each table, so the same document can pass under one recipe and fail under another.
 * Many cases hold two faults to pin the order of checks: syntax, top level, nodes, hyperedges,
 * incidence rows, finished tables.
 */
#include "vellumkite/hif_decoder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/column_description.hpp"
#include "test_support.hpp"

namespace vellumkite {
namespace {

using testing::describe_components;

using Components = std::vector<LogicalComponent>;
using Lines = std::vector<std::string>;

constexpr LogicalType kFloat64 = LogicalType::kFloat64;
constexpr LogicalType kInt64 = LogicalType::kInt64;
constexpr LogicalType kString = LogicalType::kString;
constexpr LogicalType kBool = LogicalType::kBool;

// Sets the ID types alone, so none of the three tables has a weight or an attribute until a with_
// helper adds one. The direction flag keeps its default, which shows as "directed bool: false" in
// the decoded lines.
HifRecipe undirected(LogicalType node_id = kInt64, LogicalType edge_id = kInt64) {
  HifRecipe recipe;
  recipe.node_id = node_id;
  recipe.edge_id = edge_id;
  return recipe;
}

// A document for this recipe has to say "network-type": "directed" itself, because one without
// that member counts as undirected.
HifRecipe directed(LogicalType node_id = kInt64, LogicalType edge_id = kInt64) {
  HifRecipe recipe = undirected(node_id, edge_id);
  recipe.directed = true;
  return recipe;
}

// The recipe with `declaration` as the node, hyperedge or incidence declaration.
HifRecipe with_nodes(HifRecipe recipe, HifTableSpec declaration) {
  recipe.nodes = std::move(declaration);
  return recipe;
}
// The recipe comes in by value, so a shared recipe that a test passes to several calls stays as it
// was; a test that builds one up step by step moves it in instead.
HifRecipe with_hyperedges(HifRecipe recipe, HifTableSpec declaration) {
  recipe.hyperedges = std::move(declaration);
  return recipe;
}
HifRecipe with_incidences(HifRecipe recipe, HifTableSpec declaration) {
  recipe.incidences = std::move(declaration);
  return recipe;
}

// The decoded components described line by line, or the failure as one line.
Lines decode_described(const std::string& json, const HifRecipe& recipe) {
  Result<Components> decoded = decode_hif(testing::stream_of(json), recipe);
  if (!decoded.ok()) {
    // Checked here for each case that goes through this helper, so a failure table need not name
    // the category. A stream failure has another category and needs a test that calls decode_hif
    // itself.
    EXPECT_EQ(decoded.failure().category, FailureCategory::kDecode);
    // The prefix keeps a failure apart from a component line, whatever the message says.
    return {"failure: " + decoded.failure().message};
  }
  return describe_components(*decoded);
}

struct FailureCase {
  // Only shown in the trace, next to the document; it takes no part in the comparison.
  std::string label;
  HifRecipe recipe;
  std::string json;
  std::string message;
};

// Every case is a document that decodes but for the faults it holds; where
// it holds two, the message is the one that the earlier check raises.
void expect_failures(const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label + ": " + c.json);
    EXPECT_EQ(decode_described(c.json, c.recipe), Lines{"failure: " + c.message});
  }
}

// Node 2 is not listed and appears only in an incidence, so it follows node 1 with its weight
// missing: "1 2" beside "0.5 NA". The first component is the direction flag, a bool column of one
// row, and the last is the direction column that a directed recipe adds to the incidence table.
TEST(DecodeHif, DecodesADirectedHypergraph) {
  const std::string json = R"({
    "network-type": "directed",
    "nodes": [{"node": 1, "weight": 0.5}],
    "edges": [{"edge": 10}],
    "incidences": [{"node": 1, "edge": 10, "direction": "head"},
                   {"node": 2, "edge": 10, "direction": "tail"}]
  })";
  EXPECT_EQ(decode_described(json, with_nodes(directed(), {true, {}})),
            (Lines{"directed bool: true", "nodes/id int64: 1 2", "nodes/weight float64: 0.5 NA",
                   "hyperedges/id int64: 10", "incidences/node int64: 1 2",
                   "incidences/edge int64: 10 10", "incidences/direction string: 'head' 'tail'"}));
}

// "incidences" is the one table a document must have; absent "nodes" and "edges" act like empty
// lists. Empty tables still yield their columns, typed by the recipe, so there are five
// components, or six with the direction. A line without a colon is a column of no rows.
TEST(DecodeHif, DecodesADocumentOfAnEmptyIncidenceListAlone) {
  const std::string only_incidences = R"({"incidences": []})";
  EXPECT_EQ(decode_described(only_incidences, undirected()),
            (Lines{"directed bool: false", "nodes/id int64", "hyperedges/id int64",
                   "incidences/node int64", "incidences/edge int64"}));
  // Without "network-type" the document counts as undirected and a directed recipe refuses it,
  // even though it has no incidence that could lack a direction.
  EXPECT_EQ(decode_described(only_incidences, directed()),
            Lines{"failure: HIF network type does not match recipe"});
  EXPECT_EQ(
      decode_described(R"({"network-type": "directed", "incidences": []})", directed()),
      (Lines{"directed bool: true", "nodes/id int64", "hyperedges/id int64",
             "incidences/node int64", "incidences/edge int64", "incidences/direction string"}));
}

// Listed entities come first in list order, then each one that only
// incidences name, where they first name it, with every value missing.
TEST(DecodeHif, AddsEntitiesThatOnlyIncidencesName) {
  // The list gives 'b' and '007'; the incidences then add 'a', '7' and 'c' in the order they first
  // appear. '007' and '7' stay two nodes, because string IDs are not read as numbers. Hyperedge 7
  // is named before 5 by the incidences, but 5 is listed and so comes first: 5 7 -3, with rank 2
  // NA NA.
  const std::string json = R"({
    "nodes": [{"node": "b", "weight": 1, "attrs": {"colour": "red"}}, {"node": "007"}],
    "edges": [{"edge": 5, "attrs": {"rank": 2}}],
    "incidences": [{"node": "a", "edge": 7}, {"node": "b", "edge": 5}, {"node": "a", "edge": 5},
                   {"node": "7", "edge": 7}, {"node": "c", "edge": -3}]
  })";
  HifRecipe recipe = with_nodes(undirected(kString, kInt64), {true, {{"colour", kString}}});
  recipe = with_hyperedges(std::move(recipe), {false, {{"rank", kInt64}}});
  EXPECT_EQ(
      decode_described(json, recipe),
      (Lines{"directed bool: false", "nodes/id string: 'b' '007' 'a' '7' 'c'",
             "nodes/weight float64: 1 NA NA NA NA", "nodes/colour string: 'red' NA NA NA NA",
             "hyperedges/id int64: 5 7 -3", "hyperedges/rank int64: 2 NA NA",
             "incidences/node string: 'a' 'b' 'a' '7' 'c'", "incidences/edge int64: 7 5 5 7 -3"}));
}

// Incidences grouped by hyperedge name one ID many times in a row; a run
// adds its entity once, and a later return to it adds nothing.
TEST(DecodeHif, AddsAnIdThatIncidencesRepeatInARowOnce) {
  // The hyperedges run 9 9 9 8 9 8. The first row adds 9, the fourth adds 8, and the later 9 and 8
  // find their entities already there. The nodes run 1 2 3 1 4 4, which covers both a return to 1
  // after other nodes and a run of two 4s.
  const std::string json = R"({
    "incidences": [{"node": 1, "edge": 9}, {"node": 2, "edge": 9}, {"node": 3, "edge": 9},
                   {"node": 1, "edge": 8}, {"node": 4, "edge": 9}, {"node": 4, "edge": 8}]
  })";
  EXPECT_EQ(decode_described(json, undirected()),
            (Lines{"directed bool: false", "nodes/id int64: 1 2 3 4", "hyperedges/id int64: 9 8",
                   "incidences/node int64: 1 2 3 1 4 4", "incidences/edge int64: 9 9 9 8 9 8"}));
}

// Both ends of the range must come through digit for digit. A detour through binary64 would round
// 9223372036854775807 up to 9223372036854775808, which no int64 holds. The incidence names the
// smallest ID, which is already listed, so the node table stays at three rows.
TEST(DecodeHif, TakesIdsAcrossTheInt64Range) {
  const std::string json = R"({
    "nodes": [{"node": 9223372036854775807}, {"node": -9223372036854775808}, {"node": 0}],
    "incidences": [{"node": -9223372036854775808, "edge": 9223372036854775807}]
  })";
  EXPECT_EQ(
      decode_described(json, undirected()),
      (Lines{"directed bool: false", "nodes/id int64: 9223372036854775807 -9223372036854775808 0",
             "hyperedges/id int64: 9223372036854775807",
             "incidences/node int64: -9223372036854775808",
             "incidences/edge int64: 9223372036854775807"}));
}

// No float is an ID, however integral, and no integer past int64; the same
// in every place that an ID is read, whatever ID type the recipe declares.
TEST(DecodeHif, RefusesValuesThatAreNoId) {
  // The first two are integers past the int64 maximum. The next three are floats by their
  // notation, "-0" among them, since an int64 has no negative zero. The rest are other JSON kinds,
  // and the object shows that an ID is not looked for one level deeper.
  const std::vector<std::string> not_ids = {
      "9223372036854775808", "18446744073709551615", "1.0", "-0", "1e0", "null", "true", "[1]",
      "{\"node\": 1}",
  };
  std::vector<FailureCase> cases;
  for (const std::string& id : not_ids) {
    // The string recipe gives the same message as the int64 one: whether a value can be an ID at
    // all is settled before its type is held against the recipe. Otherwise 1.0 would fail there
    // with "expected a JSON string".
    for (const LogicalType type : {kInt64, kString}) {
      const HifRecipe recipe = undirected(type, type);
      cases.push_back({"listed node", recipe,
                       R"({"nodes": [{"node": )" + id + R"(}], "incidences": []})",
                       "invalid HIF ID"});
      cases.push_back({"listed edge", recipe,
                       R"({"edges": [{"edge": )" + id + R"(}], "incidences": []})",
                       "invalid HIF ID"});
      // Under the int64 recipe the edge "e" is of the wrong type as well, but the nodes of all
      // incidences are read before any hyperedge, so the bad node is reported.
      cases.push_back({"incidence node", recipe,
                       R"({"incidences": [{"node": )" + id + R"(, "edge": "e"}]})",
                       "invalid HIF ID"});
      // The node has to fit the recipe here, or its own fault would be reported before the edge is
      // reached.
      const std::string node = type == kInt64 ? "1" : "\"n\"";
      cases.push_back({"incidence edge", recipe,
                       R"({"incidences": [{"node": )" + node + R"(, "edge": )" + id + "}]}",
                       "invalid HIF ID"});
    }
  }
  expect_failures(cases);
  // A missing ID gets the same message as one of an impossible kind, both in the lists and in the
  // incidences.
  expect_failures({
      {"node without id", undirected(), R"({"nodes": [{}], "incidences": []})", "invalid HIF ID"},
      {"edge without id", undirected(), R"({"edges": [{"attrs": {}}], "incidences": []})",
       "invalid HIF ID"},
      {"incidence without node", undirected(), R"({"incidences": [{"edge": 1}]})",
       "invalid HIF ID"},
      {"incidence without edge", undirected(), R"({"incidences": [{"node": 1}]})",
       "invalid HIF ID"},
  });
}

TEST(DecodeHif, KeepsInt64AndStringIdsApart) {
  // An ID is never converted: 1 and "1" are both possible IDs, but each fits only its own recipe
  // type, and the other fails with the column's message and not with "invalid HIF ID". The
  // duplicate rule holds for listed entities; an incidence may name a listed one as often as it
  // needs. In the string case an "x" stands between the two "n1", so a comparison of neighbours
  // alone would miss the repeat.
  expect_failures({
      {"int64 1 then string 1", undirected(), R"({"nodes": [{"node": 1}, {"node": "1"}],
        "incidences": []})",
       "expected an int64 JSON value"},
      {"string 1 then int64 1", undirected(kString, kString),
       R"({"nodes": [{"node": "1"}, {"node": 1}], "incidences": []})", "expected a JSON string"},
      {"an incidence names a string node", undirected(),
       R"({"nodes": [{"node": 1}], "incidences": [{"node": 1, "edge": 1}, {"node": "1", "edge": 1}]})",
       "expected an int64 JSON value"},
      {"an incidence names an int64 edge", undirected(kInt64, kString),
       R"({"edges": [{"edge": "1"}], "incidences": [{"node": 1, "edge": 1}]})",
       "expected a JSON string"},
      {"int64 node twice", undirected(), R"({"nodes": [{"node": 1}, {"node": 1}],
        "incidences": []})",
       "duplicate HIF entity ID"},
      {"string node twice", undirected(kString, kString),
       R"({"nodes": [{"node": "n1"}, {"node": "x"}, {"node": "n1"}], "incidences": []})",
       "duplicate HIF entity ID"},
      {"edge twice", undirected(), R"({"edges": [{"edge": -4}, {"edge": -4}], "incidences": []})",
       "duplicate HIF entity ID"},
  });
}

TEST(DecodeHif, TakesTheLaterOfARepeatedMember) {
  // The first "incidences" is 5, which would be refused as no array if it were looked at. Likewise
  // node 1 and edge 3 leave no trace: the node table holds 2 alone and the hyperedge table 4
  // alone.
  EXPECT_EQ(decode_described(R"({"incidences": 5, "nodes": [{"node": 1, "node": 2}],
                                 "incidences": [{"node": 2, "edge": 3, "edge": 4}]})",
                             undirected()),
            (Lines{"directed bool: false", "nodes/id int64: 2", "hyperedges/id int64: 4",
                   "incidences/node int64: 2", "incidences/edge int64: 4"}));
  // The same rule the other way round: the valid array comes first and does not help, since the
  // later 5 replaces it.
  expect_failures({{"incidences, then not an array", undirected(),
                    R"({"incidences": [], "incidences": 5})", "expected HIF array"}});
}

TEST(DecodeHif, CarriesWeightsAndAttributesOfEveryTable) {
  // Three ways to a missing entry appear here: an attribute absent from "attrs", one given as
  // null, and an incidence with neither a weight nor "attrs". The integer 3 for "score" is
  // accepted because a float64 column takes any JSON number.
  const std::string json = R"({
    "nodes": [{"node": 1, "attrs": {}}, {"node": 2, "attrs": {"score": 3, "name": null}}],
    "edges": [{"edge": 1, "weight": 2.5, "attrs": {"open": false}}],
    "incidences": [{"node": 1, "edge": 1, "weight": -2, "attrs": {"role": "PI"}},
                   {"node": 2, "edge": 1}]
  })";
  // Each table has its own declaration. Its columns follow the IDs, with the weight first where it
  // is declared and then the attributes in this order, so "score" comes before "name".
  HifRecipe recipe = with_nodes(undirected(), {false, {{"score", kFloat64}, {"name", kString}}});
  recipe = with_hyperedges(std::move(recipe), {true, {{"open", kBool}}});
  recipe = with_incidences(std::move(recipe), {true, {{"role", kString}}});
  EXPECT_EQ(decode_described(json, recipe),
            (Lines{"directed bool: false", "nodes/id int64: 1 2", "nodes/score float64: NA 3",
                   "nodes/name string: NA NA", "hyperedges/id int64: 1",
                   "hyperedges/weight float64: 2.5", "hyperedges/open bool: false",
                   "incidences/node int64: 1 2", "incidences/edge int64: 1 1",
                   "incidences/weight float64: -2 NA", "incidences/role string: 'PI' NA"}));

  // Only the node table declares "count". The last case puts the same name on an incidence and is
  // refused, because a declaration holds for its own table and no other.
  const HifRecipe count = with_nodes(undirected(), {false, {{"count", kInt64}}});
  expect_failures({
      {"node attrs as an array", count,
       R"({"nodes": [{"node": 1, "attrs": ["count"]}], "incidences": []})",
       "HIF attrs must be an object"},
      {"int64 attribute given 3.0", count,
       R"({"nodes": [{"node": 1, "attrs": {"count": 3.0}}], "incidences": []})",
       "expected an int64 JSON value"},
      {"undeclared hyperedge weight", count,
       R"({"edges": [{"edge": 1, "weight": 1}], "incidences": []})", "undeclared HIF weight"},
      {"undeclared incidence attribute", count,
       R"({"incidences": [{"node": 1, "edge": 1, "attrs": {"count": 1}}]})",
       "undeclared HIF attribute"},
  });
}

TEST(DecodeHif, NeedsAHeadOrTailForEveryDirectedIncidence) {
  // Node 1 is in hyperedge 7 once as head and once as tail. Direction is part of what makes a
  // membership, so these are two rows and no repeat, while the node and hyperedge tables get one
  // row each.
  const std::string head_tail = R"({"network-type": "directed", "incidences": [
      {"node": 1, "edge": 7, "direction": "head"}, {"node": 1, "edge": 7, "direction": "tail"}]})";
  EXPECT_EQ(decode_described(head_tail, directed()),
            (Lines{"directed bool: true", "nodes/id int64: 1", "hyperedges/id int64: 7",
                   "incidences/node int64: 1 1", "incidences/edge int64: 7 7",
                   "incidences/direction string: 'head' 'tail'"}));

  // Adds the enclosing array and object, so a case passes bare incidence objects, with commas
  // between them where there are several.
  const auto directed_doc = [](const std::string& incidences) {
    return R"({"network-type": "directed", "incidences": [)" + incidences + "]}";
  };
  // A valid first incidence, which moves the missing direction to the second row and shows that
  // the check goes beyond the first.
  const std::string head = R"({"node": 1, "edge": 1, "direction": "head"})";
  // A bad direction can fail at two points. A missing, null or numeric one is refused while its
  // row is read, like any required string. A string other than "head" or "tail", compared byte for
  // byte, is stored first and refused by the table check after the last row, so a later row's
  // fault is reported before it. An undirected recipe refuses the member itself, even when it is
  // null.
  expect_failures({
      {"no direction", directed(), directed_doc(head + R"(, {"node": 1, "edge": 2})"),
       "expected a JSON string"},
      {"null direction", directed(), directed_doc(R"({"node": 1, "edge": 1, "direction": null})"),
       "expected a JSON string"},
      {"numeric direction", directed(), directed_doc(R"({"node": 1, "edge": 1, "direction": 1})"),
       "expected a JSON string"},
      {"Head", directed(), directed_doc(R"({"node": 1, "edge": 1, "direction": "Head"})"),
       "directed incidences require head or tail"},
      {"empty", directed(), directed_doc(R"({"node": 1, "edge": 1, "direction": ""})"),
       "directed incidences require head or tail"},
      {"head with a space", directed(),
       directed_doc(R"({"node": 1, "edge": 1, "direction": "head "})"),
       "directed incidences require head or tail"},
      // A bad direction is found only once every incidence has been read.
      {"Head, then an unknown field", directed(),
       directed_doc(R"({"node": 1, "edge": 1, "direction": "Head"},
                       {"node": 2, "edge": 1, "direction": "tail", "role": "x"})"),
       "unknown HIF field"},
      {"Head, then no direction", directed(),
       directed_doc(R"({"node": 1, "edge": 1, "direction": "Head"}, {"node": 2, "edge": 1})"),
       "expected a JSON string"},
      {"Head, then an undeclared weight", directed(),
       directed_doc(R"({"node": 1, "edge": 1, "direction": "Head"},
                       {"node": 2, "edge": 1, "direction": "tail", "weight": 1})"),
       "undeclared HIF weight"},
      {"undirected with a direction", undirected(),
       R"({"incidences": [{"node": 1, "edge": 1, "direction": "head"}]})",
       "undirected incidences cannot specify direction"},
      {"undirected with a null direction", undirected(),
       R"({"incidences": [{"node": 1, "edge": 1, "direction": null}]})",
       "undirected incidences cannot specify direction"},
      // The member is refused before the attributes are read.
      {"undirected direction before an undeclared attribute", undirected(),
       R"({"incidences": [{"node": 1, "edge": 1, "direction": "head", "attrs": {"x": 1}}]})",
       "undirected incidences cannot specify direction"},
  });
}

TEST(DecodeHif, RefusesARepeatedMembership) {
  const std::string json = R"({"incidences": [{"node": 1, "edge": 7}, {"node": 1, "edge": 7}]})";
  // Undirected, a membership is the node and the hyperedge; directed, the direction belongs to it
  // too. In the directed case the third row repeats the first across a tail row in between. With
  // string IDs the pairs a-b and b-a are different memberships, so it is the third row that
  // repeats, not the second.
  expect_failures({
      {"undirected, node 1 twice in 7", undirected(), json, "duplicate hyperedge membership"},
      {"directed, head twice", directed(),
       R"({"network-type": "directed", "incidences": [
           {"node": 1, "edge": 7, "direction": "head"}, {"node": 1, "edge": 7, "direction": "tail"},
           {"node": 1, "edge": 7, "direction": "head"}]})",
       "duplicate hyperedge membership"},
      {"string IDs", undirected(kString, kString),
       R"({"incidences": [{"node": "a", "edge": "b"}, {"node": "b", "edge": "a"},
                          {"node": "a", "edge": "b"}]})",
       "duplicate hyperedge membership"},
      // The directions are checked first, whatever the rows' order.
      {"repeat, then a bad direction", directed(),
       R"({"network-type": "directed", "incidences": [
           {"node": 1, "edge": 7, "direction": "head"}, {"node": 1, "edge": 7, "direction": "head"},
           {"node": 2, "edge": 7, "direction": "side"}]})",
       "directed incidences require head or tail"},
  });
}

// Enough rows for the membership set to wrap around its probes: every node
// in every hyperedge, once as head and once as tail, then one repeat.
TEST(DecodeHif, TellsManyMembershipsApart) {
  for (const LogicalType type : {kInt64, kString}) {
    SCOPED_TRACE(logical_type_name(type));
    // Writes a number as the recipe's ID type wants it: 5 for int64, "5" with its quotes for
    // strings.
    const auto id = [&](int number) {
      return type == kInt64 ? std::to_string(number) : "\"" + std::to_string(number) + "\"";
    };
    std::string incidences;
    for (const char* direction : {"head", "tail"}) {
      // The hyperedge is the innermost loop, so it changes with every row. That makes this the
      // opposite of the grouped incidences in the next test.
      for (int node = 0; node < 60; ++node) {
        for (int edge = 0; edge < 60; ++edge) {
          // The hyperedge IDs are multiples of 65536: edge 3 is 196608. As int64 values they share
          // sixteen zero low bits, so a hash that used only those bits would send all sixty to the
          // same place.
          incidences += std::string(incidences.empty() ? "" : ",") + "{\"node\":" + id(node) +
                        ",\"edge\":" + id(edge * 65536) + ",\"direction\":\"" + direction + "\"}";
        }
      }
    }
    const std::string document = R"({"network-type": "directed", "incidences": [)";
    Result<Components> decoded =
        decode_hif(testing::stream_of(document + incidences + "]}"), directed(type, type));
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    // Two directions by 60 nodes by 60 hyperedges make 7200 rows. The last component of a directed
    // decode is the direction column, which has one value for each incidence.
    EXPECT_EQ(value_count(decoded->back().values), 7200u);
    // Node 59 in hyperedge 0 as tail was first written 60 rows earlier, at the start of the last
    // node's group. The document is otherwise the one just accepted, so the failure can only come
    // from this row.
    const std::string repeat =
        ",{\"node\":" + id(59) + ",\"edge\":" + id(0) + ",\"direction\":\"tail\"}";
    EXPECT_EQ(decode_described(document + incidences + repeat + "]}", directed(type, type)),
              Lines{"failure: duplicate hyperedge membership"});
  }
}

// Incidences grouped by hyperedge, as most documents write them, in runs
// long enough to outgrow a run's first table: a repeat within a run, and
// one across two runs of a hyperedge that comes back, are both found.
TEST(DecodeHif, TellsMembershipsApartInRunsOfAHyperedge) {
  // Writes hyperedges 0 to last_edge one after the other, each with 150 nodes as head and as tail.
  // A run is thus 300 rows, and runs(3, "") has 1200. The tail is added as it is, so it must be
  // empty or begin with a comma.
  const auto runs = [](int last_edge, const std::string& tail) {
    std::string incidences;
    for (int edge = 0; edge <= last_edge; ++edge) {
      // Node IDs are multiples of 7919, from 0 to 1179931. That leaves 1 free as a node that no
      // run contains, which the cases without a repeat rely on.
      for (int node = 0; node < 150; ++node) {
        for (const char* direction : {"head", "tail"}) {
          incidences += std::string(incidences.empty() ? "" : ",") +
                        "{\"node\":" + std::to_string(node * 7919) +
                        ",\"edge\":" + std::to_string(edge) + ",\"direction\":\"" + direction +
                        "\"}";
        }
      }
    }
    return R"({"network-type": "directed", "incidences": [)" + incidences + tail + "]}";
  };
  // Begins with a comma because the text is appended after the rows that runs has written.
  const auto incidence = [](int node, int edge, const char* direction) {
    return ",{\"node\":" + std::to_string(node) + ",\"edge\":" + std::to_string(edge) +
           ",\"direction\":\"" + direction + "\"}";
  };
  struct Case {
    std::string name;
    std::string document;
    // True expects the duplicate failure, false a decode that succeeds.
    bool repeated;
  };
  // Node 7919 as tail is the fourth row of a run and node 149 * 7919 as tail the last, so the
  // runs(0, ...) cases look for an early and a late row of the same run. The final case returns to
  // hyperedge 1 after the runs of 2 and 3, where a comparison with the current run alone would
  // find nothing. The case before it shows that returning to a hyperedge is no fault in itself.
  const std::vector<Case> cases = {
      {"no repeat", runs(3, ""), false},
      {"a new node in the last run", runs(3, incidence(1, 3, "head")), false},
      // The first run grows the table the later ones reuse.
      {"a repeat of a growing run's first rows", runs(0, incidence(7919, 0, "tail")), true},
      {"a repeat of a growing run's last row", runs(0, incidence(149 * 7919, 0, "tail")), true},
      {"a repeat within a later run", runs(3, incidence(7919, 3, "tail")), true},
      {"a hyperedge back with a new node", runs(3, incidence(1, 0, "head")), false},
      {"a hyperedge back with a repeat", runs(3, incidence(7919, 1, "head")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Components> decoded = decode_hif(testing::stream_of(c.document), directed());
    if (c.repeated) {
      // Ends the test if the decode succeeds, since there is then no failure whose message could
      // be compared.
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.failure().message, "duplicate hyperedge membership");
    } else {
      EXPECT_TRUE(decoded.ok()) << decoded.failure().message;
    }
  }
}

TEST(DecodeHif, AcceptsAnyMetadataObject) {
  // What the object contains is not checked: "nodes": 5 would be refused at the top level but
  // passes inside "metadata". The five components are those of any undirected decode without
  // weights or attributes, so the metadata adds none.
  EXPECT_EQ(decode_described(R"({"metadata": {"creator": [1, {"x": null}], "nodes": 5},
                                 "incidences": []})",
                             undirected())
                .size(),
            5u);
  // The last two cases place this check: after the names of the top-level fields and before the
  // network type. In the last one the directed recipe does not match either, yet the metadata is
  // reported.
  expect_failures({
      {"null", undirected(), R"({"metadata": null, "incidences": []})",
       "expected HIF metadata object"},
      {"a list", undirected(), R"({"metadata": [0, 1], "incidences": []})",
       "expected HIF metadata object"},
      {"a string", undirected(), R"({"metadata": "x", "incidences": []})",
       "expected HIF metadata object"},
      {"after an unknown field", undirected(), R"({"metadata": 1, "extra": 1, "incidences": []})",
       "unknown HIF field"},
      {"before the network type", directed(), R"({"metadata": 1, "incidences": []})",
       "expected HIF metadata object"},
  });
}

TEST(DecodeHif, ChecksTheDocumentInOrder) {
  // The cases follow the top level downwards: an object, known field names, the matching network
  // type, a present "incidences", then the kinds of the arrays. Names and network types match by
  // exact case. A null network type is a mismatch where an absent one would mean undirected. The
  // document {"nodes": 5} breaks two rules and reports the missing array; the final two show that
  // "edges" is not looked at until the nodes of both the list and the incidences are in.
  expect_failures({
      {"array", undirected(), "[]", "expected HIF object"},
      {"string", undirected(), R"("incidences")", "expected HIF object"},
      {"null", undirected(), "null", "expected HIF object"},
      {"unknown field", undirected(), R"({"incidences": [], "test": {}})", "unknown HIF field"},
      {"field in another case", undirected(), R"({"Nodes": [], "incidences": []})",
       "unknown HIF field"},
      {"unknown field, no incidences", undirected(), R"({"test": 1})", "unknown HIF field"},
      {"directed document, undirected recipe", undirected(),
       R"({"network-type": "directed", "incidences": []})",
       "HIF network type does not match recipe"},
      {"undirected document, directed recipe", directed(),
       R"({"network-type": "undirected", "incidences": []})",
       "HIF network type does not match recipe"},
      {"letter case", undirected(), R"({"network-type": "Undirected", "incidences": []})",
       "HIF network type does not match recipe"},
      {"another network type", undirected(), R"({"network-type": "asc", "incidences": []})",
       "HIF network type does not match recipe"},
      {"a null network type is not absent", undirected(),
       R"({"network-type": null, "incidences": []})", "HIF network type does not match recipe"},
      {"network type before incidences", undirected(), R"({"network-type": 1})",
       "HIF network type does not match recipe"},
      {"empty object", undirected(), "{}", "missing HIF array"},
      {"no incidences, bad nodes", undirected(), R"({"nodes": 5})", "missing HIF array"},
      {"incidences an object", undirected(), R"({"incidences": {}})", "expected HIF array"},
      {"incidences null", undirected(), R"({"incidences": null})", "expected HIF array"},
      {"nodes an object", undirected(), R"({"incidences": [], "nodes": {}})", "expected HIF array"},
      {"nodes null", undirected(), R"({"incidences": [], "nodes": null})", "expected HIF array"},
      {"edges a string", undirected(), R"({"incidences": [], "edges": "e"})", "expected HIF array"},
      // The node table is built before "edges" is looked at.
      {"a bad node, edges not an array", undirected(),
       R"({"incidences": [], "nodes": [5], "edges": 5})", "expected HIF entity object"},
      {"a bad incidence node, edges not an array", undirected(),
       R"({"incidences": [{"node": "x", "edge": 1}], "edges": 5})", "expected an int64 JSON value"},
  });
}

// Nodes are read from "nodes" and then from the incidences, hyperedges the
// same way, and only then the incidences as rows: a fault's place in that
// walk decides which one is reported.
TEST(DecodeHif, ChecksEntitiesAndIncidencesInOrder) {
  // Int64 IDs and nothing declared, so a string ID or any attribute is already a fault. The two
  // cases at the end declare one attribute each on a copy.
  const HifRecipe recipe = undirected();
  // Within a listed entity the field names come first, then the ID, its type and its uniqueness,
  // then "attrs". Across tables, the walk for nodes already touches each incidence: an incidence
  // that is an array fails before "edges" is read, whereas {"node": 1} satisfies that walk and
  // lets a bad listed edge fail first. Unknown fields of an incidence are noticed only when it is
  // read as a row, after the hyperedge walk has missed its "edge".
  expect_failures({
      {"node not an object", recipe, R"({"nodes": [[1]], "incidences": []})",
       "expected HIF entity object"},
      {"edge not an object", recipe, R"({"edges": [null], "incidences": []})",
       "expected HIF entity object"},
      {"unknown node field before its missing ID", recipe,
       R"({"nodes": [{"test": 1}], "incidences": []})", "unknown HIF field"},
      {"edge field on a node", recipe, R"({"nodes": [{"node": 1, "edge": 1}], "incidences": []})",
       "unknown HIF field"},
      {"node field on an edge", recipe, R"({"edges": [{"edge": 1, "node": 1}], "incidences": []})",
       "unknown HIF field"},
      {"direction on a node", recipe,
       R"({"nodes": [{"node": 1, "direction": "head"}], "incidences": []})", "unknown HIF field"},
      {"invalid ID before bad attrs", recipe,
       R"({"nodes": [{"node": 1.5, "attrs": 1}], "incidences": []})", "invalid HIF ID"},
      {"duplicate before bad attrs", recipe,
       R"({"nodes": [{"node": 1}, {"node": 1, "attrs": 1}], "incidences": []})",
       "duplicate HIF entity ID"},
      {"ID type before bad attrs", recipe,
       R"({"nodes": [{"node": "a", "attrs": 1}], "incidences": []})",
       "expected an int64 JSON value"},
      {"listed node fault before a bad incidence", recipe,
       R"({"nodes": [{"node": 1, "test": 1}], "incidences": [5]})", "unknown HIF field"},
      {"incidence not an object", recipe, R"({"incidences": [{"node": 1, "edge": 1}, "x"]})",
       "expected HIF incidence object"},
      {"bad incidence before a bad listed edge", recipe, R"({"edges": [5], "incidences": [[]]})",
       "expected HIF incidence object"},
      {"bad listed edge before an incidence without edge", recipe,
       R"({"edges": [5], "incidences": [{"node": 1}]})", "expected HIF entity object"},
      {"incidence without edge before its unknown field", recipe,
       R"({"incidences": [{"node": 1, "test": 1}]})", "invalid HIF ID"},
      {"unknown incidence field", recipe,
       R"({"incidences": [{"node": 1, "edge": 1, "Weight": 1}]})", "unknown HIF field"},
      {"incidence attrs not an object", recipe,
       R"({"incidences": [{"node": 1, "edge": 1, "attrs": []}]})", "HIF attrs must be an object"},
      {"node table types", with_nodes(recipe, {false, {{"x", kString}}}),
       R"({"nodes": [{"node": 1, "attrs": {"x": 1}}], "incidences": [{"node": 1}]})",
       "expected a JSON string"},
      {"hyperedge table types", with_hyperedges(recipe, {false, {{"x", kBool}}}),
       R"({"edges": [{"edge": 1, "attrs": {"x": 1}}], "incidences": [{"node": 1, "edge": 1}]})",
       "expected a JSON boolean"},
  });
}

// The table checks run after the whole document has been read, so every
// fault in the document comes first; within them, the columns, the IDs, the
// directions and the memberships, in that order.
TEST(DecodeHif, RunsTheTableChecksLast) {
  // The attribute would give the node table a second column called "id". Reading does not mind and
  // fills it like any other column, which is why the string "5" fails as a value before the clash
  // is noticed.
  const HifRecipe id_attribute = with_nodes(undirected(), {false, {{"id", kInt64}}});
  const std::string fine = R"({"nodes": [{"node": 1, "attrs": {"id": 5}}],
                               "incidences": [{"node": 1, "edge": 1}]})";
  // A float64 column takes the integer 1, so such IDs get through the reading and are refused only
  // by the table check. A bool column cannot take 1, so there the listed node fails while it is
  // read, and the table check has its say only when there are no nodes.
  const HifRecipe float_ids = undirected(kFloat64, kInt64);
  // Cases labelled "then" set a second fault beside the clashing "id": faults met while reading
  // win over the clash, a repeated membership or a bad direction loses to it. The clash lies in
  // the declaration, so it is reported even for empty tables. Which names are taken depends on the
  // table and recipe: "id" for entities, "node" and "edge" for incidences, "direction" when
  // directed, and "weight" only where a weight is declared.
  expect_failures({
      {"node attribute named id", id_attribute, fine, "invalid topology table columns"},
      {"then an unknown field in a later incidence", id_attribute,
       R"({"nodes": [{"node": 1, "attrs": {"id": 5}}],
           "incidences": [{"node": 1, "edge": 1}, {"node": 2, "edge": 1, "test": 1}]})",
       "unknown HIF field"},
      {"then a wrongly typed id attribute", id_attribute,
       R"({"nodes": [{"node": 1}, {"node": 2, "attrs": {"id": "5"}}], "incidences": []})",
       "expected an int64 JSON value"},
      {"then a repeated membership", id_attribute,
       R"({"incidences": [{"node": 1, "edge": 1}, {"node": 1, "edge": 1}]})",
       "invalid topology table columns"},
      {"then a bad direction", with_nodes(directed(), {false, {{"id", kInt64}}}),
       R"({"network-type": "directed", "incidences": [{"node": 1, "edge": 1, "direction": "up"}]})",
       "invalid topology table columns"},
      {"hyperedge attribute named id", with_hyperedges(undirected(), {false, {{"id", kString}}}),
       R"({"incidences": []})", "invalid topology table columns"},
      {"empty attribute name", with_hyperedges(undirected(), {false, {{"", kString}}}),
       R"({"incidences": []})", "invalid topology table columns"},
      {"attribute declared twice",
       with_nodes(undirected(), {false, {{"a", kInt64}, {"a", kInt64}}}),
       R"({"nodes": [{"node": 1, "attrs": {"a": 1}}], "incidences": []})",
       "invalid topology table columns"},
      {"weight attribute beside the weight",
       with_nodes(undirected(), {true, {{"weight", kFloat64}}}), R"({"incidences": []})",
       "invalid topology table columns"},
      {"incidence attribute named node", with_incidences(undirected(), {false, {{"node", kInt64}}}),
       R"({"incidences": []})", "invalid topology table columns"},
      {"incidence attribute named edge", with_incidences(undirected(), {false, {{"edge", kInt64}}}),
       R"({"incidences": []})", "invalid topology table columns"},
      {"directed incidence attribute named direction",
       with_incidences(directed(), {false, {{"direction", kString}}}),
       R"({"network-type": "directed", "incidences": []})", "invalid topology table columns"},
      {"clashing columns before float64 IDs",
       with_incidences(float_ids, {false, {{"edge", kInt64}}}), R"({"incidences": []})",
       "invalid topology table columns"},
      {"float64 node IDs", float_ids, R"({"nodes": [{"node": 1}], "incidences": []})",
       "topology IDs must be int64 or string"},
      {"float64 node IDs, no nodes", float_ids, R"({"incidences": []})",
       "topology IDs must be int64 or string"},
      {"bool node IDs", undirected(kBool, kInt64), R"({"nodes": [{"node": 1}], "incidences": []})",
       "expected a JSON boolean"},
      {"bool node IDs, no nodes", undirected(kBool, kInt64), R"({"incidences": []})",
       "topology IDs must be int64 or string"},
      {"float64 edge IDs", undirected(kInt64, kFloat64),
       R"({"edges": [{"edge": 2}], "incidences": [{"node": 1, "edge": 2}]})",
       "topology IDs must be int64 or string"},
      {"float64 IDs before a bad direction", directed(kInt64, kFloat64),
       R"({"network-type": "directed", "incidences": [{"node": 1, "edge": 1, "direction": "up"}]})",
       "topology IDs must be int64 or string"},
      // Undirected, a "direction" column can only be an attribute; it is
      // refused only now, after the IDs and before the memberships.
      {"undirected attribute named direction",
       with_incidences(undirected(), {false, {{"direction", kString}}}),
       R"({"incidences": [{"node": 1, "edge": 1, "attrs": {"direction": "head"}},
                          {"node": 1, "edge": 1}]})",
       "undirected incidences cannot specify direction"},
      {"undirected attribute named direction, after the IDs",
       with_incidences(undirected(kFloat64, kInt64), {false, {{"direction", kString}}}),
       R"({"incidences": []})", "topology IDs must be int64 or string"},
  });
  // Without a weight, "weight" is a free attribute name.
  EXPECT_EQ(
      decode_described(R"({"nodes": [{"node": 1, "attrs": {"weight": 2}}], "incidences": []})",
                       with_nodes(undirected(), {false, {{"weight", kFloat64}}})),
      (Lines{"directed bool: false", "nodes/id int64: 1", "nodes/weight float64: 2",
             "hyperedges/id int64", "incidences/node int64", "incidences/edge int64"}));
}

TEST(DecodeHif, ReportsSyntaxFaultsAsDecodeFailuresAndStreamFailuresUnchanged) {
  expect_failures({
      {"empty artifact", undirected(), "", "EOF while parsing a value at line 1 column 0"},
      {"trailing comma", undirected(), "{\"incidences\": [],\n}",
       "trailing comma at line 2 column 1"},
      // The whole document is read before any check: syntax comes first.
      {"not HIF, then trailing bytes", undirected(), "[1] x",
       "trailing characters at line 1 column 5"},
  });
  // A stream fault comes back as the stream gave it, as in the other decoders.
  for (const std::string& bytes : std::vector<std::string>{"", R"({"incidences": [])", "[1]"}) {
    // The bytes stop before anything, inside the object, or after a complete value. "[1]" is the
    // telling one: judged on its own it would fail with "expected HIF object", so the stream has
    // to be read to its end before the document is checked.
    SCOPED_TRACE(bytes);
    int released = 0;
    Result<Components> decoded =
        decode_hif(testing::failing_stream(bytes, [&] { ++released; }), undirected());
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().message, "truncated input");
    // The same empty text without a stream fault is a kDecode failure, as the first case above
    // shows. The category is what tells a caller that the input broke off and not that the
    // document is bad.
    EXPECT_EQ(decoded.failure().category, FailureCategory::kIo);
    EXPECT_TRUE(decoded.failure().io_error.has_value());
    // The callback given to failing_stream must have run once by the time the decode has returned,
    // while the result is still alive; a second call would count as well.
    EXPECT_EQ(released, 1);
  }
}

std::string read_sample(const std::string& name) {
  // Starts from __FILE__, the source path as the compiler was given it. The first parent_path()
  // drops the file name and the second drops "graph", which leaves the tests directory that holds
  // "fixtures".
  const std::filesystem::path path =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "hif" / name;
  std::ifstream file(path, std::ios::binary);
  // The path in the output tells a sample that could not be opened from one that decodes wrongly.
  // An ASSERT cannot stand in a function that returns a value, so the comparison in expect_samples
  // still runs.
  EXPECT_TRUE(file.good()) << path;
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

struct SampleCase {
  std::string name;
  HifRecipe recipe;
  Lines expected;  // the components, or the failure
};

void expect_samples(const std::vector<SampleCase>& cases) {
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_described(read_sample(c.name), c.recipe), c.expected);
  }
}

// Builds the same single line that decode_described returns for a failure, so one field of a
// SampleCase can hold either outcome.
Lines failure(const std::string& message) { return {"failure: " + message}; }

// The HIF standard's own samples, each with the recipe that fits it best;
// where the rules here are stricter than the standard, the failure they give.
TEST(DecodeHif, DecodesTheCompliantSamples) {
  // Several samples join the integer node 42 to the string hyperedge 'abcd', so the two ID types
  // have to differ.
  const HifRecipe int_node_string_edge = undirected(kInt64, kString);
  // Where a sample keeps "weight" inside "attrs", the recipe declares it as an attribute with the
  // weight flag off, and may even type it int64, as for the single node. Only the sample with a
  // weight on the incidence itself turns the flag on. An entity that no incidence names still gets
  // its row: the single edge and the single node decode beside empty incidence columns.
  expect_samples({
      {"HIF-compliant/duplicated_nodes_edges.json", undirected(kString, kString),
       failure("duplicate HIF entity ID")},
      {"HIF-compliant/empty_arrays.json",
       undirected(),
       {"directed bool: false", "nodes/id int64", "hyperedges/id int64", "incidences/node int64",
        "incidences/edge int64"}},
      {"HIF-compliant/empty_hypergraph.json",
       undirected(),
       {"directed bool: false", "nodes/id int64", "hyperedges/id int64", "incidences/node int64",
        "incidences/edge int64"}},
      {"HIF-compliant/metadata_with_deeply_nested_attributes.json", undirected(),
       failure("HIF network type does not match recipe")},
      {"HIF-compliant/metadata_with_nested_attributes.json", directed(),
       failure("HIF network type does not match recipe")},
      {"HIF-compliant/missing_direction.json", directed(), failure("expected a JSON string")},
      {"HIF-compliant/single_edge.json",
       undirected(),
       {"directed bool: false", "nodes/id int64", "hyperedges/id int64: 3", "incidences/node int64",
        "incidences/edge int64"}},
      {"HIF-compliant/single_edge_with_attrs.json",
       with_hyperedges(undirected(), {false, {{"timestamp", kString}, {"weight", kFloat64}}}),
       {"directed bool: false", "nodes/id int64", "hyperedges/id int64: 3",
        "hyperedges/timestamp string: '2020-04-01'", "hyperedges/weight float64: 2",
        "incidences/node int64", "incidences/edge int64"}},
      {"HIF-compliant/single_incidence.json",
       int_node_string_edge,
       {"directed bool: false", "nodes/id int64: 42", "hyperedges/id string: 'abcd'",
        "incidences/node int64: 42", "incidences/edge string: 'abcd'"}},
      {"HIF-compliant/single_incidence_with_attrs.json",
       with_incidences(int_node_string_edge, {false, {{"role", kString}, {"age", kInt64}}}),
       {"directed bool: false", "nodes/id int64: 42", "hyperedges/id string: 'abcd'",
        "incidences/node int64: 42", "incidences/edge string: 'abcd'",
        "incidences/role string: 'PI'", "incidences/age int64: 42"}},
      {"HIF-compliant/single_incidence_with_weights.json",
       with_incidences(int_node_string_edge, {true, {}}),
       {"directed bool: false", "nodes/id int64: 42", "hyperedges/id string: 'abcd'",
        "incidences/node int64: 42", "incidences/edge string: 'abcd'",
        "incidences/weight float64: -2"}},
      {"HIF-compliant/single_node.json",
       undirected(),
       {"directed bool: false", "nodes/id int64: 42", "hyperedges/id int64",
        "incidences/node int64", "incidences/edge int64"}},
      {"HIF-compliant/single_node_with_attrs.json",
       with_nodes(undirected(),
                  {false, {{"weight", kInt64}, {"color", kString}, {"online", kBool}}}),
       {"directed bool: false", "nodes/id int64: 42", "nodes/weight int64: 2",
        "nodes/color string: 'blue'", "nodes/online bool: true", "hyperedges/id int64",
        "incidences/node int64", "incidences/edge int64"}},
      {"HIF-compliant/valid_incidence_head.json",
       directed(),
       {"directed bool: true", "nodes/id int64: 2", "hyperedges/id int64: 1",
        "incidences/node int64: 2", "incidences/edge int64: 1",
        "incidences/direction string: 'head'"}},
      {"HIF-compliant/valid_incidence_tail.json",
       directed(),
       {"directed bool: true", "nodes/id int64: 2", "hyperedges/id int64: 1",
        "incidences/node int64: 2", "incidences/edge int64: 1",
        "incidences/direction string: 'tail'"}},
  });
}

TEST(DecodeHif, RefusesTheNonCompliantSamples) {
  const HifRecipe int_node_string_edge = undirected(kInt64, kString);
  // The sample with a string as weight appears twice. With the weight declared, its value is
  // refused as no number; without, the member is refused whatever it holds. The sample for a
  // missing incidence field stops earlier than its name suggests: under the undirected recipe the
  // network type already fails to match, and that is checked before any incidence is read.
  expect_samples({
      {"HIF-non-compliant/bad_edge_field.json", undirected(), failure("unknown HIF field")},
      {"HIF-non-compliant/bad_edge_without_id.json", undirected(), failure("invalid HIF ID")},
      {"HIF-non-compliant/bad_incidence_field.json", int_node_string_edge,
       failure("unknown HIF field")},
      {"HIF-non-compliant/bad_network_type.json", undirected(),
       failure("HIF network type does not match recipe")},
      {"HIF-non-compliant/bad_node_field.json", undirected(), failure("unknown HIF field")},
      {"HIF-non-compliant/bad_node_float.json", undirected(), failure("invalid HIF ID")},
      {"HIF-non-compliant/bad_node_without_id.json", undirected(), failure("invalid HIF ID")},
      {"HIF-non-compliant/bad_top_level_field.json", undirected(), failure("unknown HIF field")},
      {"HIF-non-compliant/empty.json", undirected(), failure("missing HIF array")},
      {"HIF-non-compliant/extra_fields_with_direction.json", directed(),
       failure("unknown HIF field")},
      {"HIF-non-compliant/invalid_direction_value.json", directed(),
       failure("directed incidences require head or tail")},
      {"HIF-non-compliant/metadata_as_list.json", undirected(),
       failure("expected HIF metadata object")},
      {"HIF-non-compliant/missing_required_field_incidence.json", undirected(),
       failure("HIF network type does not match recipe")},
      {"HIF-non-compliant/missing_required_fields_with_direction.json", directed(),
       failure("invalid HIF ID")},
      {"HIF-non-compliant/single_incidence_with_direction_not_in_enum.json", directed(),
       failure("directed incidences require head or tail")},
      {"HIF-non-compliant/single_incidence_with_weight_as_string.json",
       with_incidences(int_node_string_edge, {true, {}}),
       failure("expected a binary64 JSON number")},
      {"HIF-non-compliant/single_incidence_with_weight_as_string.json", int_node_string_edge,
       failure("undeclared HIF weight")},
  });
}

}  // namespace
}  // namespace vellumkite
