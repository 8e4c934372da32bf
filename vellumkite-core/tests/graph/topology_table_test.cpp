/*
 * Pins down how a topology table, a plain vector of named columns, is checked and how its ID
 * columns are read. Small columns are built in memory, handed to the function under test, and a
 * refusal is compared by its exact message and its category. An ID column is either collected row
 * by row or turned into an EntityIdSet, and that set then decides whether the references in
 * another column name known entities. Several cases carry two faults at once, so the order of the
 * checks is tested along with the checks themselves.
 */
#include "graph/topology_table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vellumkite {
namespace {

using namespace std::string_view_literals;

// Appends one row per text, in order; an empty list gives a column without rows.
StringValues strings(std::initializer_list<std::string_view> texts) {
  StringValues values;
  for (std::string_view text : texts) values.push_back(text);
  return values;
}

// Neither the name nor the number of flags is checked against the values, so the tests can build
// malformed columns on purpose. The kind and the matrix fields keep their defaults unless a test
// sets them afterwards.
LogicalComponent column(std::string name, ComponentValues values, ValidityFlags valid) {
  LogicalComponent component;
  component.name = std::move(name);
  component.values = std::move(values);
  component.valid = std::move(valid);
  return component;
}

// Every row valid.
LogicalComponent column(std::string name, ComponentValues values) {
  // The count is taken in its own statement because the next one moves the values away, and the
  // order in which arguments are evaluated is not fixed.
  const std::size_t rows = value_count(values);
  return column(std::move(name), std::move(values), ValidityFlags(rows, 1));
}

void ExpectFailure(const Status& status, const std::string& message) {
  // A failed ASSERT leaves only this helper, which keeps failure() from being read on a success;
  // the calling test goes on.
  ASSERT_FALSE(status.ok()) << "expected: " << message;
  EXPECT_EQ(status.failure().message, message);
  EXPECT_EQ(status.failure().category, FailureCategory::kDecode);
}

// The same three checks for functions that return a value on success.
template <typename T>
void ExpectFailure(const Result<T>& result, const std::string& message) {
  ASSERT_FALSE(result.ok()) << "expected: " << message;
  EXPECT_EQ(result.failure().message, message);
  EXPECT_EQ(result.failure().category, FailureCategory::kDecode);
}

TEST(CheckTopologyTable, AcceptsEqualLengthVectorsWithUniqueNames) {
  // The first table shows that zero rows are acceptable. The second mixes four value types, has a
  // null in row 0 of "w", and holds both "id" and "Id", so names are compared with regard to case.
  const std::vector<TopologyTable> tables = {
      {column("id", Int64Values{})},
      {column("id", strings({"a", "b"})), column("w", Float64Values{0, 1.5}, {0, 1}),
       column("ok", BoolValues{1, 0}), column("Id", Int64Values{4, 5})},
  };
  for (const TopologyTable& table : tables) {
    SCOPED_TRACE(table.back().name);
    const Status checked = check_topology_table(table);
    EXPECT_TRUE(checked.ok()) << checked.failure().message;
  }
}

TEST(CheckTopologyTable, RejectsEmptyTablesAndMalformedColumns) {
  // The matrix is consistent in itself: 2 rows by 1 column, two values and two flags, as long as
  // the "id" column beside it. Only its kind can cause the refusal.
  LogicalComponent dense = column("m", Float64Values{1, 2}, {1, 1});
  dense.kind = ComponentKind::kDenseMatrix;
  dense.rows = 2;
  dense.columns = 1;
  // A matrix with no rows, whose single offset is 0. It is paired with an "id" column of no rows,
  // so a length mismatch cannot be what rejects it.
  LogicalComponent sparse = column("s", Float64Values{}, {});
  sparse.kind = ComponentKind::kSparseMatrix;
  sparse.row_offsets = {0};

  // Each table but the empty one breaks a single rule. Lengths are tried in both directions, and
  // flags both too few (1 for 2 values) and too many (3 for 2).
  const std::vector<std::pair<std::string, TopologyTable>> cases = {
      {"no columns", {}},
      {"repeated name", {column("id", Int64Values{1}), column("id", Int64Values{2})}},
      {"name repeated later",
       {column("a", Int64Values{1}), column("b", Int64Values{1}), column("a", Int64Values{1})}},
      {"empty name", {column("id", Int64Values{1}), column("", Int64Values{2})}},
      {"fewer values", {column("id", Int64Values{1, 2}), column("x", Int64Values{1})}},
      {"more values", {column("id", Int64Values{1}), column("x", Int64Values{1, 2})}},
      {"flags short of the values",
       {column("id", Int64Values{1, 2}), column("x", Int64Values{1, 2}, {1})}},
      {"first column's flags", {column("id", Int64Values{1, 2}, {1, 1, 1})}},
      {"dense matrix", {column("id", Float64Values{1, 2}), dense}},
      {"sparse matrix first", {sparse, column("id", Int64Values{})}},
  };
  for (const auto& [label, table] : cases) {
    SCOPED_TRACE(label);
    // A table without columns has a message of its own; the other faults share one that does not
    // tell them apart.
    ExpectFailure(check_topology_table(table), table.empty() ? "topology table has no columns"
                                                             : "invalid topology table columns");
  }
}

TEST(FindTopologyColumn, ReturnsTheColumnOrNamesTheMissingOne) {
  const TopologyTable table = {column("id", Int64Values{1}), column("source", Int64Values{1})};
  Result<const LogicalComponent*> found = find_topology_column(table, "source");
  ASSERT_TRUE(found.ok());
  // The result points into the table itself, so it is usable only while the table lives and its
  // vector does not reallocate.
  EXPECT_EQ(*found, &table[1]);
  EXPECT_EQ(lookup_topology_column(table, "id"), &table[0]);
  // The lookup variant answers a miss with a null pointer instead of a failure. "Source" misses
  // "source" because case counts.
  EXPECT_EQ(lookup_topology_column(table, "Source"), nullptr);
  ExpectFailure(find_topology_column(table, "target"), "missing topology column target");
  // A mere prefix of an existing name must not match.
  ExpectFailure(find_topology_column(table, "sourc"), "missing topology column sourc");
  ExpectFailure(find_topology_column({}, ""), "missing topology column ");
}

TEST(CollectEntityIds, GivesOneIdPerRowBorrowingTheText) {
  // Collecting does not demand uniqueness: 3 appears twice and stays in both rows. Negative
  // numbers and the smallest int64 are ordinary IDs, not markers for a missing value.
  const LogicalComponent numbers = column("id", Int64Values{3, -1, 3, INT64_MIN});
  Result<std::vector<EntityId>> number_ids = collect_entity_ids(numbers);
  ASSERT_TRUE(number_ids.ok());
  EXPECT_EQ(*number_ids, (std::vector<EntityId>{std::int64_t{3}, std::int64_t{-1}, std::int64_t{3},
                                                std::int64_t{INT64_MIN}}));

  const LogicalComponent texts = column("id", strings({"007", "7", "", "a long identifier text"}));
  Result<std::vector<EntityId>> ids = collect_entity_ids(texts);
  ASSERT_TRUE(ids.ok());
  // Text is never read as a number, so "007" and "7" stay different, and a valid empty string is
  // an ID too.
  EXPECT_EQ(*ids, (std::vector<EntityId>{"007"sv, "7"sv, ""sv, "a long identifier text"sv}));
  const std::string_view bytes = std::get<StringValues>(texts.values).bytes();
  for (const EntityId& id : *ids) {
    const char* data = std::get<std::string_view>(id).data();
    // Each view must lie inside the column's own bytes, so the column has to outlive the IDs. The
    // end is included because an empty text may point there.
    EXPECT_TRUE(data >= bytes.data() && data <= bytes.data() + bytes.size());
  }
}

// The checks that every use of an ID column shares: a missing row first,
// whatever the type, then the type, also for a column without rows.
TEST(CollectEntityIds, RejectsMissingRowsBeforeUnusableTypes) {
  // The first two columns are both null somewhere and of an unusable type, and must report the
  // null. The third also repeats the ID 1 before its null in row 2, so the gap must win over the
  // duplicate as well.
  const std::vector<std::pair<LogicalComponent, std::string>> cases = {
      {column("id", Float64Values{1, 0}, {1, 0}), "topology IDs cannot be null"},
      {column("id", BoolValues{0}, {0}), "topology IDs cannot be null"},
      {column("id", Int64Values{1, 1, 0}, {1, 1, 0}), "topology IDs cannot be null"},
      {column("id", strings({"a", ""}), {1, 0}), "topology IDs cannot be null"},
      {column("id", Float64Values{1, 2}), "topology IDs must be int64 or string"},
      {column("id", Float64Values{}), "topology IDs must be int64 or string"},
      {column("id", BoolValues{}), "topology IDs must be int64 or string"},
  };
  // Wraps the three functions to one signature, dropping any result, so that the same columns can
  // be run through each.
  const std::vector<std::pair<std::string, std::function<Status(const LogicalComponent&)>>>
      operations = {
          {"collect_entity_ids",
           [](const LogicalComponent& c) {
             Result<std::vector<EntityId>> ids = collect_entity_ids(c);
             return ids.ok() ? Status() : Status(ids.failure());
           }},
          {"build_entity_id_set",
           [](const LogicalComponent& c) {
             Result<EntityIdSet> set = build_entity_id_set(c);
             return set.ok() ? Status() : Status(set.failure());
           }},
          {"check_topology_references",
           [](const LogicalComponent& c) {
             // Passing the column's own type gets past the comparison of types, leaving the null
             // and type checks to answer. With the empty set a lookup would fail, so these checks
             // must come before it.
             return check_topology_references(c, c.logical_type(), EntityIdSet());
           }},
      };
  for (const auto& [name, operation] : operations) {
    for (const auto& [id_column, message] : cases) {
      SCOPED_TRACE(::testing::Message() << name << ": " << message << " ("
                                        << logical_type_name(id_column.logical_type()) << ")");
      ExpectFailure(operation(id_column), message);
    }
  }
}

TEST(BuildEntityIdSet, HoldsEveryIdAndRejectsARepeat) {
  // Three spellings of seven and an empty text make four separate IDs.
  const LogicalComponent texts = column("id", strings({"007", "7", "", "07"}));
  Result<EntityIdSet> text_ids = build_entity_id_set(texts);
  ASSERT_TRUE(text_ids.ok());
  EXPECT_EQ(text_ids->size(), 4u);
  EXPECT_TRUE(text_ids->contains("7"sv));
  // The type is part of an ID: the number 7 is not found among texts that include "7".
  EXPECT_FALSE(text_ids->contains(std::int64_t{7}));

  Int64Values many;
  // Distinct multiples up to 19999 * 1000003 = 19999059997, which is beyond 32 bits, so IDs cut to
  // that width would not pass as themselves.
  for (std::int64_t row = 0; row < 20000; ++row) many.push_back(row * 1000003);
  const LogicalComponent unique = column("id", many);
  Result<EntityIdSet> unique_ids = build_entity_id_set(unique);
  ASSERT_TRUE(unique_ids.ok());
  EXPECT_EQ(unique_ids->size(), many.size());

  const LogicalComponent empty = column("id", Int64Values{});
  Result<EntityIdSet> no_ids = build_entity_id_set(empty);
  ASSERT_TRUE(no_ids.ok());
  EXPECT_EQ(no_ids->size(), 0u);

  // Repeats the ID of row 0 in row 20000, as far apart as the column allows. The earlier column
  // holds its own copy and stays unique.
  many.push_back(many.front());
  const std::vector<LogicalComponent> repeats = {
      column("id", many),
      column("id", Int64Values{1, 2, 1}),
      column("id", strings({"a", "b", "a"})),
  };
  for (const LogicalComponent& repeat : repeats) {
    SCOPED_TRACE(value_count(repeat.values));
    ExpectFailure(build_entity_id_set(repeat), "duplicate entity ID");
  }
}

TEST(CheckTopologyReferences, EveryReferenceMustNameAnEntityOfTheSameType) {
  const LogicalComponent node_ids = column("id", strings({"n1", "n2", "007"}));
  Result<EntityIdSet> ids = build_entity_id_set(node_ids);
  ASSERT_TRUE(ids.ok());
  struct Case {
    LogicalComponent references;
    std::string message;  // "" when the references pass
  };
  // Together the cases fix the order: differing types first, then nulls, then lookups. The column
  // {"zz", null} has an unknown ID in row 0 but must report the null in row 1.
  const std::vector<Case> cases = {
      {column("source", strings({"n2", "n1", "n2", "007"})), ""},
      {column("source", strings({})), ""},
      {column("source", strings({"n1", "7"})), "unknown entity ID in topology reference"},
      {column("source", strings({"N1"})), "unknown entity ID in topology reference"},
      // The type decides before any value, even when the texts would match.
      {column("source", Int64Values{}), "reference and entity ID types differ"},
      {column("source", Int64Values{7}, {0}), "reference and entity ID types differ"},
      // Every row is checked for a gap before any is looked up.
      {column("source", strings({"zz", ""}), {1, 0}), "topology IDs cannot be null"},
  };
  for (const Case& c : cases) {
    // The index is the distance from the start of the vector, which works because c is a reference
    // to the element and not a copy.
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases.data()));
    const Status checked = check_topology_references(c.references, LogicalType::kString, *ids);
    if (c.message.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.failure().message;
    } else {
      ExpectFailure(checked, c.message);
    }
  }
  // With no entities at all, the first reference already fails; no rows pass.
  ExpectFailure(check_topology_references(column("target", Int64Values{7}), LogicalType::kInt64,
                                          EntityIdSet()),
                "unknown entity ID in topology reference");
  // Without rows there is nothing to look up, so even an empty set of entities is enough.
  EXPECT_TRUE(
      check_topology_references(column("target", Int64Values{}), LogicalType::kInt64, EntityIdSet())
          .ok());
}

}  // namespace
}  // namespace vellumkite
