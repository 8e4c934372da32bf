/*
 * Checks how assemble_graph_components flattens named groups of columns into one list: a one-row
 * bool column "directed" first, then the groups' columns in the order given, renamed to
 * "group/column". One test compares names and the flag's row; the other notes buffer addresses
 * before the call and looks for them in the result, which works only while the columns are moved
 * at each step.
 */
#include "graph/graph_assembly.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace vellumkite {
namespace {

using testing::strings_of;
using testing::values_of;

LogicalComponent int64_column(std::string name, Int64Values values) {
  LogicalComponent component = LogicalComponent::vector(std::move(name), LogicalType::kInt64);
  // The flags take their length from values before the move on the next line leaves it
  // unspecified; all rows count as present.
  component.valid.assign(values.size(), 1);
  component.values = std::move(values);
  return component;
}

std::vector<std::string> names_of(const std::vector<LogicalComponent>& components) {
  std::vector<std::string> names;
  for (const LogicalComponent& component : components) names.push_back(component.name);
  return names;
}

TEST(AssembleGraphComponents, PutsTheFlagFirstThenEachGroupUnderItsName) {
  for (bool directed : {false, true}) {
    SCOPED_TRACE(directed);
    std::vector<TopologyGroup> groups;
    groups.emplace_back("nodes", TopologyTable{int64_column("id", {})});
    // A group without columns adds nothing, so no "hyperedges/" name is expected below.
    groups.emplace_back("hyperedges", TopologyTable{});
    // Target stands before source to show that the given order is kept, not sorted or normalised.
    groups.emplace_back("edges",
                        TopologyTable{int64_column("target", {}), int64_column("source", {})});
    const std::vector<LogicalComponent> components =
        assemble_graph_components(directed, std::move(groups));
    EXPECT_EQ(names_of(components),
              (std::vector<std::string>{"directed", "nodes/id", "edges/target", "edges/source"}));
    const LogicalComponent& flag = components.front();
    EXPECT_EQ(flag.kind, ComponentKind::kVector);
    EXPECT_EQ(values_of<BoolValues>(flag), BoolValues{directed});
    EXPECT_EQ(flag.valid, ValidityFlags{1});
  }
  // Without any group the flag still comes out, alone.
  EXPECT_EQ(names_of(assemble_graph_components(false, {})), std::vector<std::string>{"directed"});
}

TEST(AssembleGraphComponents, MovesColumnsWithoutCopyingTheirValues) {
  LogicalComponent weight = LogicalComponent::vector("weight", LogicalType::kFloat64);
  weight.values = Float64Values{0.5, 0.0};
  weight.valid = {1, 0};
  LogicalComponent label = LogicalComponent::vector("label", LogicalType::kString);
  // Longer than any short-string buffer, so a move keeps the bytes in place.
  std::get<StringValues>(label.values).push_back("a label long enough to live on the heap");
  // The second row is missing, so it holds the type's placeholder, an empty string, beside a flag
  // of 0.
  std::get<StringValues>(label.values).push_back("");
  label.valid = {1, 0};
  // Moving a vector hands over its buffer, so these addresses must turn up again in the result; a
  // copy anywhere on the way would change them.
  const double* weight_data = values_of<Float64Values>(weight).data();
  const char* label_data = std::get<StringValues>(label.values).bytes().data();
  const std::uint8_t* valid_data = weight.valid.data();

  // Not an initializer list: that would copy the columns on the way in.
  TopologyTable edges;
  edges.push_back(std::move(weight));
  edges.push_back(std::move(label));
  std::vector<TopologyGroup> groups;
  groups.emplace_back("edges", std::move(edges));
  const std::vector<LogicalComponent> components =
      assemble_graph_components(true, std::move(groups));
  // This has to stop the test on a mismatch, because the lines below index components 1 and 2.
  ASSERT_EQ(names_of(components),
            (std::vector<std::string>{"directed", "edges/weight", "edges/label"}));
  EXPECT_EQ(values_of<Float64Values>(components[1]).data(), weight_data);
  EXPECT_EQ(components[1].valid.data(), valid_data);
  EXPECT_EQ(std::get<StringValues>(components[2].values).bytes().data(), label_data);
  EXPECT_EQ(values_of<Float64Values>(components[1]), (Float64Values{0.5, 0.0}));
  EXPECT_EQ(strings_of(components[2]),
            (std::vector<std::string>{"a label long enough to live on the heap", ""}));
  EXPECT_EQ(components[2].valid, (ValidityFlags{1, 0}));
}

}  // namespace
}  // namespace vellumkite
