// The graph-tables decoder on a node table and an edge table decoded from
// the input, optionally broken afterwards into shapes that only a caller
// could build (a short column, a lost flag, a repeated or empty name, a
// matrix, no columns at all). A plain reading of the table rules must give
// the same components or the same message.
//
// Input:
//   byte 0: bits 0-1 node ID type (int64, string, and a refused float64),
//           bit 2 the reference types differ from the ID type, bit 3 an
//           edge "id" column, bit 4 directed, bit 5 "NA" is missing;
//   byte 1: bits 0-2 a break of the node table, bits 3-5 of the edge table;
//   then the node table's text, a NUL byte, and the edge table's text
//   (both comma-separated with a header).
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "vellumkite/delimited_text_decoder.hpp"
#include "vellumkite/graph_tables_decoder.hpp"

namespace vellumkite::fuzz {
namespace {

using Table = std::vector<LogicalComponent>;

// Breaks the table's shape in one of seven ways; 0 leaves it alone.
void break_table(Table& table, unsigned how) {
  if (table.empty()) return;
  LogicalComponent& last = table.back();
  switch (how) {
    case 1:
      if (value_count(last.values) > 0) {
        std::visit([](auto& values) { values = std::decay_t<decltype(values)>(); }, last.values);
      } else {
        append_placeholder(last.values);
      }
      break;
    case 2: last.valid.push_back(1); break;
    case 3: last.name = table.front().name; break;
    case 4: last.name.clear(); break;
    case 5: last.kind = ComponentKind::kDenseMatrix; break;
    case 6: table.clear(); break;
    case 7: table.erase(table.begin()); break;
    default: break;
  }
}

Status plain_table_check(const Table& table) {
  if (table.empty()) return Failure::decode("topology table has no columns");
  const std::size_t rows = value_count(table.front().values);
  std::set<std::string> names;
  for (const LogicalComponent& column : table) {
    if (column.kind != ComponentKind::kVector || value_count(column.values) != rows ||
        column.valid.size() != rows || column.name.empty() || !names.insert(column.name).second) {
      return Failure::decode("invalid topology table columns");
    }
  }
  return Status();
}

const LogicalComponent* find_column(const Table& table, std::string_view name) {
  for (const LogicalComponent& column : table) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

// The IDs of a column as text tagged by type, after the null and type checks.
Result<std::vector<std::string>> plain_ids(const LogicalComponent& column) {
  for (std::uint8_t flag : column.valid) {
    if (flag == 0) return Failure::decode("topology IDs cannot be null");
  }
  std::vector<std::string> ids;
  if (const auto* numbers = std::get_if<Int64Values>(&column.values)) {
    for (std::int64_t number : *numbers) ids.push_back("i" + std::to_string(number));
  } else if (const auto* texts = std::get_if<StringValues>(&column.values)) {
    for (std::size_t i = 0; i < texts->size(); ++i) ids.push_back("s" + std::string((*texts)[i]));
  } else {
    return Failure::decode("topology IDs must be int64 or string");
  }
  return ids;
}

Result<std::set<std::string>> plain_unique_ids(const LogicalComponent& column) {
  VK_ASSIGN_OR_RETURN(const std::vector<std::string> ids, plain_ids(column));
  std::set<std::string> unique(ids.begin(), ids.end());
  if (unique.size() != ids.size()) return Failure::decode("duplicate entity ID");
  return unique;
}

Result<std::vector<LogicalComponent>> plain_graph(Table nodes, Table edges, bool directed) {
  VK_TRY(plain_table_check(nodes));
  VK_TRY(plain_table_check(edges));
  const LogicalComponent* node_ids = find_column(nodes, "id");
  if (node_ids == nullptr) return Failure::decode("missing topology column id");
  VK_ASSIGN_OR_RETURN(const std::set<std::string> known, plain_unique_ids(*node_ids));
  for (const char* name : {"source", "target"}) {
    const LogicalComponent* references = find_column(edges, name);
    if (references == nullptr)
      return Failure::decode("missing topology column " + std::string(name));
    if (references->logical_type() != node_ids->logical_type()) {
      return Failure::decode("reference and entity ID types differ");
    }
    VK_ASSIGN_OR_RETURN(const std::vector<std::string> ids, plain_ids(*references));
    for (const std::string& id : ids) {
      if (known.count(id) == 0) return Failure::decode("unknown entity ID in topology reference");
    }
  }
  if (const LogicalComponent* edge_ids = find_column(edges, "id")) {
    VK_TRY(plain_unique_ids(*edge_ids));
  }
  std::vector<LogicalComponent> components;
  LogicalComponent flag = LogicalComponent::vector("directed", LogicalType::kBool);
  std::get<BoolValues>(flag.values).push_back(directed ? 1 : 0);
  flag.valid.push_back(1);
  components.push_back(std::move(flag));
  for (LogicalComponent& column : nodes) {
    column.name.insert(0, "nodes/");
    components.push_back(std::move(column));
  }
  for (LogicalComponent& column : edges) {
    column.name.insert(0, "edges/");
    components.push_back(std::move(column));
  }
  return components;
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  static constexpr LogicalType kIdTypes[] = {LogicalType::kInt64, LogicalType::kString,
                                             LogicalType::kFloat64, LogicalType::kInt64};
  fuzz::FuzzInput input(data, size);
  const std::uint8_t recipe_byte = input.byte();
  const std::uint8_t break_byte = input.byte();
  const LogicalType id_type = kIdTypes[recipe_byte & 3];
  const LogicalType reference_type =
      (recipe_byte & 4)
          ? (id_type == LogicalType::kString ? LogicalType::kInt64 : LogicalType::kString)
          : id_type;
  DelimitedTextRecipe node_recipe{{{"id", id_type}, {"name", LogicalType::kString}}, ',', {}};
  DelimitedTextRecipe edge_recipe{
      {{"source", reference_type}, {"target", reference_type}, {"km", LogicalType::kFloat64}},
      ',',
      {}};
  if (recipe_byte & 8) edge_recipe.columns.push_back({"id", LogicalType::kString});
  if (recipe_byte & 0x20) {
    node_recipe.missing_values = {"NA"};
    edge_recipe.missing_values = {"NA"};
  }
  const bool directed = (recipe_byte & 0x10) != 0;
  const std::string_view node_text = input.take_until('\0');
  const std::string_view edge_text = input.rest();

  Result<std::vector<LogicalComponent>> nodes =
      decode_delimited_text_v3(fuzz::stream_of(node_text), node_recipe, 0, true);
  Result<std::vector<LogicalComponent>> edges =
      decode_delimited_text_v3(fuzz::stream_of(edge_text), edge_recipe, 0, true);
  // The table decoder is fuzzed on its own; here it only supplies tables.
  if (!nodes.ok() || !edges.ok()) return 0;
  fuzz::break_table(nodes.value(), break_byte & 7);
  fuzz::break_table(edges.value(), (break_byte >> 3) & 7);

  const Result<std::vector<LogicalComponent>> expected =
      fuzz::plain_graph(nodes.value(), edges.value(), directed);
  const Result<std::vector<LogicalComponent>> decoded =
      decode_graph_tables(std::move(nodes).value(), std::move(edges).value(), directed);
  fuzz::require_same_outcome(decoded, expected, "the graph checks keep the table rules");
  if (!decoded.ok()) {
    fuzz::check_failure(decoded.failure(), {FailureCategory::kDecode});
    return 0;
  }
  fuzz::check_encodable(decoded.value());
  return 0;
}
