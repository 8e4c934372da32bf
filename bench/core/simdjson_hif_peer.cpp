/*
 * Parses a document into simdjson's DOM, then copies its incidences, nodes and edges row by row
 * into column vectors. The take_ helpers each append one field of a row to one column. An ID is
 * required, and a bad one makes the whole run return 0; a weight or name may be absent and then
 * only clears its valid flag.
 */
#include "simdjson_hif_peer.hpp"

#include <simdjson.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace vellumkite::bench {

namespace {

// A column fills only the vectors its type needs, plus one valid flag per row. String i spans
// ends[i - 1], or 0 for the first, up to ends[i]: "ab", "" and "c" give bytes "abc" and ends 2, 2,
// 3.
struct Column {
  std::vector<std::int64_t> integers;
  std::vector<double> numbers;
  std::string bytes;  // the strings, one after the other
  std::vector<std::size_t> ends;
  std::vector<std::uint8_t> valid;
};

struct Table {
  Column id_or_node, edge, weight, name;
};

// A missing member or a null leaves the placeholder, flagged invalid.
void take_weight(simdjson::dom::object row, Column& weight) {
  double value = 0;
  const bool present = row["weight"].get_double().get(value) == simdjson::SUCCESS;
  weight.numbers.push_back(value);
  weight.valid.push_back(present ? 1 : 0);
}

void take_name(simdjson::dom::object row, Column& name) {
  std::string_view text;
  // The lookups pass an error along, so a missing attrs ends here too, with text still empty. The
  // end is pushed regardless, which keeps rows aligned.
  const bool present = row["attrs"]["name"].get_string().get(text) == simdjson::SUCCESS;
  name.bytes.append(text);
  name.ends.push_back(name.bytes.size());
  name.valid.push_back(present ? 1 : 0);
}

// On a missing or non-integer ID nothing is appended and the caller must give up.
bool take_id(simdjson::dom::object row, const char* key, Column& ids) {
  std::int64_t id = 0;
  if (row[key].get_int64().get(id) != simdjson::SUCCESS) return false;
  ids.integers.push_back(id);
  ids.valid.push_back(1);
  return true;
}

// Nodes or hyperedges: the ID, the weight and the name of each.
bool take_entities(simdjson::dom::array list, const char* id_key, Table& table) {
  for (simdjson::dom::element element : list) {
    simdjson::dom::object row;
    if (element.get_object().get(row) != simdjson::SUCCESS) return false;
    if (!take_id(row, id_key, table.id_or_node)) return false;
    take_weight(row, table.weight);
    take_name(row, table.name);
  }
  return true;
}

}  // namespace

std::size_t simdjson_padding() { return simdjson::SIMDJSON_PADDING; }

std::size_t simdjson_hif_rows(std::string_view document) {
  // One parser for every run, as a reader of many documents would keep it.
  static simdjson::dom::parser parser;
  // The elements below point into the parser's storage and last until its next parse, so calls
  // must not overlap.
  simdjson::dom::element root;
  if (parser.parse(document.data(), document.size(), false).get(root) != simdjson::SUCCESS) {
    return 0;
  }
  simdjson::dom::array incidences, nodes, edges;
  if (root["incidences"].get_array().get(incidences) != simdjson::SUCCESS ||
      root["nodes"].get_array().get(nodes) != simdjson::SUCCESS ||
      root["edges"].get_array().get(edges) != simdjson::SUCCESS) {
    return 0;
  }
  Table incidence_table, node_table, edge_table;
  const std::size_t incidence_count = incidences.size();
  for (Column* column : {&incidence_table.id_or_node, &incidence_table.edge}) {
    column->integers.reserve(incidence_count);
    column->valid.reserve(incidence_count);
  }
  incidence_table.weight.numbers.reserve(incidence_count);
  incidence_table.weight.valid.reserve(incidence_count);
  for (simdjson::dom::element element : incidences) {
    simdjson::dom::object row;
    if (element.get_object().get(row) != simdjson::SUCCESS) return 0;
    if (!take_id(row, "node", incidence_table.id_or_node)) return 0;
    if (!take_id(row, "edge", incidence_table.edge)) return 0;
    take_weight(row, incidence_table.weight);
  }
  if (!take_entities(nodes, "node", node_table) || !take_entities(edges, "edge", edge_table)) {
    return 0;
  }
  // Each row pushed one weight flag, present or not, so these sizes are the row counts.
  return incidence_table.weight.valid.size() + node_table.weight.valid.size() +
         edge_table.weight.valid.size();
}

}  // namespace vellumkite::bench
