/*
 * Checks decode_graph_tables, which joins a node table and an edge table into one list of
 * components headed by the "directed" flag. The tables are written as comma-separated text and go
 * through the delimited decoder first, so the tests start from columns with real flags and
 * placeholders. Good graphs are compared column by column. Refused ones go through
 * ExpectGraphFailure, and many of those hold two faults, so that the message shows which check
 * runs first: the shape of both tables, then node IDs, sources, targets and edge IDs.
 */
#include "vellumkite/graph_tables_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "vellumkite/delimited_text_decoder.hpp"

namespace vellumkite {
namespace {

using testing::strings_of;
using testing::values_of;

using Components = std::vector<LogicalComponent>;

constexpr LogicalType kInt64 = LogicalType::kInt64;
constexpr LogicalType kString = LogicalType::kString;
constexpr LogicalType kFloat64 = LogicalType::kFloat64;

// A table as the request entry gets it: comma-separated text through the
// delimited decoder, with "NA" as the one missing-value token.
Components table_of(std::vector<ColumnDeclaration> columns, const std::string& text) {
  Result<Components> table = decode_delimited_text(
      testing::stream_of(text), DelimitedTextRecipe{std::move(columns), ',', {"NA"}}, {});
  // Bad text here is a mistake in the test's own data. It is reported at once, and the empty table
  // returned below lets the test run on without reading a value that is not there.
  EXPECT_TRUE(table.ok()) << table.failure().message;
  return table.ok() ? std::move(table).value() : Components{};
}

// The helper supplies the header, so rows holds data lines only, each with its newline; an empty
// string gives a table with a column and no rows.
Components int64_nodes(const std::string& rows) {
  return table_of({{"id", kInt64}}, "id\n" + rows);
}

Components int64_edges(const std::string& rows) {
  return table_of({{"source", kInt64}, {"target", kInt64}}, "source,target\n" + rows);
}

std::vector<std::string> names_of(const Components& components) {
  std::vector<std::string> names;
  for (const LogicalComponent& component : components) names.push_back(component.name);
  return names;
}

TEST(DecodeGraphTables, TablesWithoutRowsYieldEveryColumn) {
  Result<Components> graph = decode_graph_tables(int64_nodes(""), int64_edges(""), false);
  ASSERT_TRUE(graph.ok()) << graph.failure().message;
  EXPECT_EQ(names_of(*graph),
            (std::vector<std::string>{"directed", "nodes/id", "edges/source", "edges/target"}));
  EXPECT_EQ(values_of<BoolValues>(graph->front()), BoolValues{0});
  // Starts at 1 to skip the flag, which has one row even when the graph is empty.
  for (std::size_t i = 1; i < graph->size(); ++i) {
    EXPECT_EQ(value_count(graph->at(i).values), 0u);
    EXPECT_EQ(graph->at(i).logical_type(), kInt64);
  }
}

TEST(DecodeGraphTables, KeepsDeclaredColumnOrderAndPassesAttributesThrough) {
  for (bool directed : {false, true}) {
    SCOPED_TRACE(directed);
    // The attribute is declared before "id"; it comes first in the output too.
    Components nodes =
        table_of({{"label", kString}, {"id", kInt64}}, "label,id\nalpha,1\n\"b,eta\",2\r\nNA,3\n");
    // String edge IDs beside int64 node IDs; a self loop (2, 2) and two
    // parallel edges (1, 2).
    Components edges =
        table_of({{"source", kInt64}, {"target", kInt64}, {"id", kString}, {"weight", kFloat64}},
                 "source,target,id,weight\n1,2,e1,0.5\n2,2,e2,NA\n1,2,e3,1e3\n");
    // Column 3 is "weight". Its buffer address is noted before the table is moved away, and the
    // last check of the loop expects the same address in the output.
    const double* weight_data = values_of<Float64Values>(edges[3]).data();

    // Both tables are given up here, which is why they are built anew inside the loop.
    Result<Components> graph = decode_graph_tables(std::move(nodes), std::move(edges), directed);
    ASSERT_TRUE(graph.ok()) << graph.failure().message;
    const Components& columns = *graph;
    ASSERT_EQ(names_of(columns),
              (std::vector<std::string>{"directed", "nodes/label", "nodes/id", "edges/source",
                                        "edges/target", "edges/id", "edges/weight"}));
    EXPECT_EQ(values_of<BoolValues>(columns[0]), BoolValues{directed});
    // The quotes keep the comma inside "b,eta", and NA becomes an empty string whose flag is 0.
    EXPECT_EQ(strings_of(columns[1]), (std::vector<std::string>{"alpha", "b,eta", ""}));
    EXPECT_EQ(columns[1].valid, (ValidityFlags{1, 1, 0}));
    EXPECT_EQ(values_of<Int64Values>(columns[2]), (Int64Values{1, 2, 3}));
    // The self loop and the parallel edge stay as rows of their own, in input order: edges are
    // neither merged nor sorted.
    EXPECT_EQ(values_of<Int64Values>(columns[3]), (Int64Values{1, 2, 1}));
    EXPECT_EQ(values_of<Int64Values>(columns[4]), (Int64Values{2, 2, 2}));
    EXPECT_EQ(strings_of(columns[5]), (std::vector<std::string>{"e1", "e2", "e3"}));
    // The missing weight is stored as 0.0 and told from a real zero only by its flag; 1e3 reads as
    // 1000.
    EXPECT_EQ(values_of<Float64Values>(columns[6]), (Float64Values{0.5, 0.0, 1000.0}));
    EXPECT_EQ(columns[6].valid, (ValidityFlags{1, 0, 1}));
    EXPECT_EQ(values_of<Float64Values>(columns[6]).data(), weight_data);
  }
}

TEST(DecodeGraphTables, StringIdsMatchByteForByte) {
  Components nodes = table_of({{"id", kString}}, "id\n007\n7\n\"7 \"\n");
  Components edges = table_of({{"source", kString}, {"target", kString}},
                              "source,target\n7,007\n007,007\n\"7 \",7\n");
  Result<Components> graph = decode_graph_tables(std::move(nodes), std::move(edges), true);
  ASSERT_TRUE(graph.ok()) << graph.failure().message;
  // Index 2 is "edges/source", after the flag and "nodes/id". The nodes "007", "7" and "7 " count
  // as three different IDs; if zeros or spaces were trimmed, they would clash as duplicates.
  EXPECT_EQ(strings_of(graph->at(2)), (std::vector<std::string>{"7", "007", "7 "}));
}

// Two tables that must be refused together, and the exact message expected. The label only names
// the case in the test output.
struct FailureCase {
  std::string label;
  Components nodes;
  Components edges;
  std::string message;
};

// Passes copies of the tables, so cases can share the same nodes and edges. The assertion on ok()
// leaves only this helper when it fails, so failure() is not read from a good result and the
// caller's loop goes on to the next case.
void ExpectGraphFailure(const FailureCase& c) {
  SCOPED_TRACE(c.label);
  Result<Components> graph = decode_graph_tables(c.nodes, c.edges, false);
  ASSERT_FALSE(graph.ok()) << "expected: " << c.message;
  EXPECT_EQ(graph.failure().message, c.message);
  EXPECT_EQ(graph.failure().category, FailureCategory::kDecode);
}

// Each case holds faults for two steps where it can, and expects the earlier.
TEST(DecodeGraphTables, ReportsTheFirstFailingStep) {
  const Components nodes = int64_nodes("1\n2\n3\n");
  // "1" and "2" are spelled like the int64 IDs in the edge tables, so a mismatch with them can
  // come only from the kind of ID. "007" serves the case that looks for "7".
  const Components string_nodes = table_of({{"id", kString}}, "id\n1\n2\n007\n");
  const Components edges = int64_edges("1,2\n3,1\n");
  // Adds the optional "id" column to otherwise ordinary edges, with the type as a parameter, since
  // edge IDs have rules of their own.
  const auto edges_with_id = [](LogicalType type, const std::string& rows) {
    return table_of({{"source", kInt64}, {"target", kInt64}, {"id", type}},
                    "source,target,id\n" + rows);
  };
  // The node column is checked for presence, then gaps, then type, then repeats. The sources are
  // then checked completely before "target" is looked up, and edge IDs come last. Gaps are sought
  // in the whole column before any ID is resolved: with sources 9 and NA, the unknown 9 comes
  // first in the rows, but the message is about the null.
  const std::vector<FailureCase> cases = {
      {"no node id, no source", table_of({{"key", kInt64}}, "key\n1\n"),
       table_of({{"from", kInt64}, {"target", kInt64}}, "from,target\n1,1\n"),
       "missing topology column id"},
      {"float64 node ids", table_of({{"id", kFloat64}}, "id\n1\n2\n"), edges,
       "topology IDs must be int64 or string"},
      {"float64 node ids with a gap", table_of({{"id", kFloat64}}, "id\n1\nNA\n"), edges,
       "topology IDs cannot be null"},
      {"repeated node id, no source", int64_nodes("1\n2\n1\n"),
       table_of({{"target", kInt64}}, "target\n1\n"), "duplicate entity ID"},
      {"repeated node id and a gap", int64_nodes("1\n1\nNA\n"), edges,
       "topology IDs cannot be null"},
      {"no source", nodes, table_of({{"src", kInt64}, {"target", kInt64}}, "src,target\n1,2\n"),
       "missing topology column source"},
      {"no target", nodes, table_of({{"source", kInt64}, {"dst", kInt64}}, "source,dst\n1,2\n"),
       "missing topology column target"},
      {"unknown source, no target", nodes,
       table_of({{"source", kInt64}, {"dst", kInt64}}, "source,dst\n9,2\n"),
       "unknown entity ID in topology reference"},
      {"int64 sources whose texts are string node ids", string_nodes, int64_edges("1,2\n"),
       "reference and entity ID types differ"},
      {"string targets", nodes,
       table_of({{"source", kInt64}, {"target", kString}}, "source,target\n1,2\n"),
       "reference and entity ID types differ"},
      {"missing source before an unknown one", nodes, int64_edges("9,1\nNA,2\n"),
       "topology IDs cannot be null"},
      {"missing target", nodes, int64_edges("1,2\n2,NA\n"), "topology IDs cannot be null"},
      {"unknown target", nodes, int64_edges("1,2\n2,4\n"),
       "unknown entity ID in topology reference"},
      {"7 is not 007", string_nodes,
       table_of({{"source", kString}, {"target", kString}}, "source,target\n1,7\n"),
       "unknown entity ID in topology reference"},
      {"unknown target and repeated edge id", nodes, edges_with_id(kString, "1,2,e\n2,9,e\n"),
       "unknown entity ID in topology reference"},
      {"repeated edge id", nodes, edges_with_id(kString, "1,2,e\n2,1,e\n"), "duplicate entity ID"},
      {"repeated int64 edge id", nodes, edges_with_id(kInt64, "1,2,5\n2,1,5\n"),
       "duplicate entity ID"},
      {"float64 edge ids", nodes, edges_with_id(kFloat64, "1,2,1\n"),
       "topology IDs must be int64 or string"},
      {"missing edge id", nodes, edges_with_id(kInt64, "1,2,NA\n"), "topology IDs cannot be null"},
  };
  for (const FailureCase& c : cases) ExpectGraphFailure(c);
}

// The delimited decoder cannot make these tables, but the table checks come
// before any column is looked up, in either table.
TEST(DecodeGraphTables, ChecksBothTablesBeforeLookingUpColumns) {
  const Components nodes = int64_nodes("1\n");
  // Well formed as a table but without "id", so it passes the table check and fails only at the
  // column lookup. Paired with a malformed edge table, it shows that the edge table is checked
  // before that lookup.
  const Components no_id = table_of({{"key", kInt64}}, "key\n1\n");
  const Components edges = int64_edges("1,1\n");
  Components two_sources = edges;
  // Renaming "target" leaves two columns called "source" and none called "target"; the repeated
  // name is what gets reported.
  two_sources[1].name = "source";
  Components ragged_nodes = table_of({{"id", kInt64}, {"x", kInt64}}, "id,x\n1,1\n");
  // Column "x" now has two values but one flag.
  std::get<Int64Values>(ragged_nodes[1].values).push_back(2);
  Components sparse_edges = edges;
  // Right length and flags: only the kind is wrong.
  sparse_edges.push_back(LogicalComponent::vector("m", kFloat64));
  sparse_edges.back().kind = ComponentKind::kSparseMatrix;
  sparse_edges.back().values = Float64Values{1.0};
  sparse_edges.back().valid = {1};

  // With ragged nodes and no edge columns, the message is the one for the nodes: the node table is
  // checked in full before the edge table.
  const std::vector<FailureCase> cases = {
      {"no node columns", {}, edges, "topology table has no columns"},
      {"no edge columns, no node id", no_id, {}, "topology table has no columns"},
      {"two sources, no node id", no_id, two_sources, "invalid topology table columns"},
      {"ragged nodes, no edge columns", ragged_nodes, {}, "invalid topology table columns"},
      {"a sparse edge column", nodes, sparse_edges, "invalid topology table columns"},
  };
  for (const FailureCase& c : cases) ExpectGraphFailure(c);
}

}  // namespace
}  // namespace vellumkite
