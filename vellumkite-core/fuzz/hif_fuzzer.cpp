// The HIF decoder under a recipe drawn from the input, against a plain
// reading of the document rules over the same JSON tree: both must accept
// the same documents and, on success, give the same columns. Every failure
// is kDecode with a message, and none depends on the stream's refills.
//
// Input:
//   byte 0: bit 0 directed, bits 1-2 node ID type, bits 3-4 hyperedge ID
//           type (int64, string, and rarely a refused float64 or bool),
//           bits 5-7 a weight column for nodes, hyperedges, incidences;
//   bytes 1-3: the attributes of nodes, hyperedges and incidences, two
//           3-bit indices each into a small table (0 for none);
//   byte 4: the second stream shape;
//   then the document.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.hpp"
#include "json/json_reader.hpp"
#include "vellumkite/hif_decoder.hpp"

namespace vellumkite::fuzz {
namespace {

using Table = std::vector<LogicalComponent>;
using Components = std::vector<LogicalComponent>;

// Whether `value` can go into `column`, and appends it when it can; a null
// or absent value in a column that allows it is a missing entry.
bool plain_append(LogicalComponent& column, JsonValue value, bool required) {
  // A non-negative integer above INT64_MAX has no int64 form, so an int64 column refuses it, while
  // a float64 column still takes it as a double.
  const JsonKind kind = value.kind();
  const bool in_int64 =
      kind == JsonKind::kNegativeInteger ||
      (kind == JsonKind::kNonNegativeInteger && value.non_negative_integer() <= INT64_MAX);
  switch (column.logical_type()) {
    case LogicalType::kFloat64:
      if (kind == JsonKind::kFloat || kind == JsonKind::kNonNegativeInteger ||
          kind == JsonKind::kNegativeInteger) {
        // Integers widen to double here, and one beyond 2^53 may round: 9007199254740993 is stored
        // as 9007199254740992. The decoder has to round the same way for the columns to agree.
        const double number = kind == JsonKind::kFloat ? value.float_value()
                              : kind == JsonKind::kNegativeInteger
                                  ? static_cast<double>(value.negative_integer())
                                  : static_cast<double>(value.non_negative_integer());
        std::get<Float64Values>(column.values).push_back(number);
        column.valid.push_back(1);
        return true;
      }
      break;
    case LogicalType::kInt64:
      if (in_int64) {
        std::get<Int64Values>(column.values)
            .push_back(kind == JsonKind::kNegativeInteger
                           ? value.negative_integer()
                           : static_cast<std::int64_t>(value.non_negative_integer()));
        column.valid.push_back(1);
        return true;
      }
      break;
    case LogicalType::kString:
      if (kind == JsonKind::kString) {
        std::get<StringValues>(column.values).push_back(value.string());
        column.valid.push_back(1);
        return true;
      }
      break;
    case LogicalType::kBool:
      if (kind == JsonKind::kBool) {
        std::get<BoolValues>(column.values).push_back(value.boolean() ? 1 : 0);
        column.valid.push_back(1);
        return true;
      }
      break;
  }
  // Reached when the value's kind does not suit the column. A required column refuses null along
  // with the mismatches; an optional one refuses a mismatch and turns null into a missing entry.
  // The placeholder keeps `values` as long as `valid`, so row i means the same in both.
  if (required || !value.is_null()) return false;
  append_placeholder(column.values);
  column.valid.push_back(0);
  return true;
}

// Compares each member key with the short list, so a single unknown key refuses the object and an
// empty object passes. Callers check that the value is an object beforehand.
bool keys_within(JsonValue object, std::initializer_list<std::string_view> allowed) {
  for (std::size_t i = 0; i < object.size(); ++i) {
    bool known = false;
    for (std::string_view key : allowed) known = known || object.member_key(i) == key;
    if (!known) return false;
  }
  return true;
}

// An ID as the set of seen IDs keys it: the kind and the value.
using PlainId = std::pair<int, std::string>;

// Kind 0 marks strings and kind 1 integers, so the string "7" and the number 7 are different IDs
// even though both carry the text 7. Null, floats, bools and integers above INT64_MAX are no ID,
// and `id` is then left as it was.
bool plain_id(JsonValue value, PlainId& id) {
  if (value.kind() == JsonKind::kString) {
    id = {0, std::string(value.string())};
    return true;
  }
  if (value.kind() == JsonKind::kNegativeInteger) {
    id = {1, std::to_string(value.negative_integer())};
    return true;
  }
  if (value.kind() == JsonKind::kNonNegativeInteger && value.non_negative_integer() <= INT64_MAX) {
    id = {1, std::to_string(value.non_negative_integer())};
    return true;
  }
  return false;
}

// The column order is fixed columns, then weight, then attributes as declared. plain_attrs counts
// through the columns in this same order, so the two must change together.
Table empty_table(std::initializer_list<ColumnDeclaration> fixed,
                  const HifTableSpec& extra_columns) {
  Table table;
  for (const ColumnDeclaration& column : fixed) {
    table.push_back(LogicalComponent::vector(column.name, column.type));
  }
  if (extra_columns.weight)
    table.push_back(LogicalComponent::vector("weight", LogicalType::kFloat64));
  for (const ColumnDeclaration& attribute : extra_columns.attributes) {
    table.push_back(LogicalComponent::vector(attribute.name, attribute.type));
  }
  return table;
}

// The weight and attribute columns of one row, from `first` on.
bool plain_attrs(Table& table, std::size_t first, JsonValue row,
                 const HifTableSpec& extra_columns) {
  const std::optional<JsonValue> attrs = row.member("attrs");
  if (attrs) {
    // An "attrs" that is present but null is refused here, unlike an absent one, which leaves the
    // attributes missing.
    if (attrs->kind() != JsonKind::kObject) return false;
    for (std::size_t i = 0; i < attrs->size(); ++i) {
      bool declared = false;
      for (const ColumnDeclaration& a : extra_columns.attributes)
        declared |= a.name == attrs->member_key(i);
      // Attributes the recipe does not declare refuse the document rather than being dropped.
      if (!declared) return false;
    }
  }
  std::size_t column = first;
  if (extra_columns.weight) {
    // With a weight column, a null or absent weight is a missing entry. Without one, the branch
    // below refuses a row that has the key at all, even with a null value.
    if (!plain_append(table[column++], row.member_or_null("weight"), false)) return false;
  } else if (row.member("weight")) {
    return false;
  }
  for (const ColumnDeclaration& attribute : extra_columns.attributes) {
    // Without "attrs", its lookup is itself the null of a missing value.
    const JsonValue value =
        attrs ? attrs->member_or_null(attribute.name) : row.member_or_null("attrs");
    if (!plain_append(table[column++], value, false)) return false;
  }
  return true;
}

// Builds one entity table in two passes: the listed entities in list order, then the IDs that
// appear only in incidences, in order of first appearance. With nodes a and b listed and
// incidences naming b, c and c, the rows are a, b, c, and c has its weight and attributes missing.
// Listing an ID twice refuses the document; repeating it in incidences is normal.
bool plain_entities(JsonValue list, JsonValue incidences, std::string_view key, LogicalType type,
                    const HifTableSpec& extra_columns, Table& table) {
  table = empty_table({{"id", type}}, extra_columns);
  std::set<PlainId> seen;
  // An absent list comes in as null, so this loop counts on size() being 0 for it.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const JsonValue entity = list.element(i);
    if (entity.kind() != JsonKind::kObject || !keys_within(entity, {key, "attrs", "weight"})) {
      return false;
    }
    PlainId id;
    if (!plain_id(entity.member_or_null(key), id) || !seen.insert(id).second) return false;
    // plain_id accepts strings and integers alike; this is where an ID of the wrong type for the
    // column is refused, such as "a" in an int64 column.
    if (!plain_append(table[0], entity.member_or_null(key), true)) return false;
    if (!plain_attrs(table, 1, entity, extra_columns)) return false;
  }
  for (std::size_t i = 0; i < incidences.size(); ++i) {
    const JsonValue incidence = incidences.element(i);
    if (incidence.kind() != JsonKind::kObject) return false;
    PlainId id;
    if (!plain_id(incidence.member_or_null(key), id)) return false;
    // The ID has its row already, from the list or from an earlier incidence.
    if (!seen.insert(id).second) continue;
    if (!plain_append(table[0], incidence.member_or_null(key), true)) return false;
    // The other columns get a missing entry too, or they would end up shorter than the ID column.
    for (std::size_t column = 1; column < table.size(); ++column) {
      append_placeholder(table[column].values);
      table[column].valid.push_back(0);
    }
  }
  return true;
}

// Catches clashes between an attribute and a built-in column: a node attribute "id" repeats the
// fixed column, "weight" repeats the weight column when there is one, and the same attribute may
// be drawn twice.
bool names_distinct(const Table& table) {
  std::set<std::string> names;
  for (const LogicalComponent& column : table) {
    if (column.name.empty() || !names.insert(column.name).second) return false;
  }
  return true;
}

bool is_id_type(LogicalType type) {
  return type == LogicalType::kInt64 || type == LogicalType::kString;
}

// The decoder's result when the document is valid, or nothing.
std::optional<Components> plain_hif(std::string_view text, const HifRecipe& recipe) {
  // The tree comes from the library's own JSON reader, so what is restated here is the rules above
  // the grammar; the grammar itself has a separate fuzzer.
  const Result<JsonDocument> document = read_json_document(stream_of(text));
  if (!document.ok()) return std::nullopt;
  const JsonValue root = document->root();
  if (root.kind() != JsonKind::kObject ||
      !keys_within(root, {"nodes", "edges", "incidences", "network-type", "metadata"})) {
    return std::nullopt;
  }
  const std::optional<JsonValue> metadata = root.member("metadata");
  if (metadata && metadata->kind() != JsonKind::kObject) return std::nullopt;
  const std::optional<JsonValue> type = root.member("network-type");
  // An absent "network-type" counts as undirected, so a directed recipe needs the document to say
  // "directed" outright. A value that is not a string matches neither.
  const bool network_matches =
      type ? type->kind() == JsonKind::kString &&
                 type->string() == (recipe.directed ? "directed" : "undirected")
           : !recipe.directed;
  if (!network_matches) return std::nullopt;
  // "incidences" is mandatory, whereas "nodes" and "edges" may be left out but must be arrays when
  // present; null is not accepted in their place.
  const std::optional<JsonValue> incidences = root.member("incidences");
  if (!incidences || incidences->kind() != JsonKind::kArray) return std::nullopt;
  for (const char* key : {"nodes", "edges"}) {
    const std::optional<JsonValue> list = root.member(key);
    if (list && list->kind() != JsonKind::kArray) return std::nullopt;
  }

  Table nodes;
  Table edges;
  // These calls have to come before the incidence loop: they refuse incidences that are not
  // objects or lack a usable node or edge ID, and the loop relies on that without checking again.
  if (!plain_entities(root.member_or_null("nodes"), *incidences, "node", recipe.node_id,
                      recipe.nodes, nodes) ||
      !plain_entities(root.member_or_null("edges"), *incidences, "edge", recipe.edge_id,
                      recipe.hyperedges, edges)) {
    return std::nullopt;
  }
  Table rows = recipe.directed ? empty_table({{"node", recipe.node_id},
                                              {"edge", recipe.edge_id},
                                              {"direction", LogicalType::kString}},
                                             recipe.incidences)
                               : empty_table({{"node", recipe.node_id}, {"edge", recipe.edge_id}},
                                             recipe.incidences);
  const std::size_t fixed = recipe.directed ? 3 : 2;
  std::set<std::tuple<PlainId, PlainId, std::string>> memberships;
  for (std::size_t i = 0; i < incidences->size(); ++i) {
    const JsonValue incidence = incidences->element(i);
    if (!keys_within(incidence, {"node", "edge", "direction", "attrs", "weight"})) {
      return std::nullopt;
    }
    // An undirected document may not carry the key at all, not even as null.
    if (!recipe.directed && incidence.member("direction")) return std::nullopt;
    for (std::size_t column = 0; column < fixed; ++column) {
      // The column's name doubles as the JSON key here, which works because the table prefixes are
      // added only at the end.
      if (!plain_append(rows[column], incidence.member_or_null(rows[column].name), true)) {
        return std::nullopt;
      }
    }
    if (!plain_attrs(rows, fixed, incidence, recipe.incidences)) return std::nullopt;
    PlainId node;
    PlainId edge;
    // The results can be ignored, since plain_entities has already accepted both IDs of each
    // incidence.
    plain_id(incidence.member_or_null("node"), node);
    plain_id(incidence.member_or_null("edge"), edge);
    // In the directed case the required append above has proved that the value is a string. In the
    // undirected case the empty text leaves node and edge alone to identify a membership.
    const std::string direction =
        recipe.directed ? std::string(incidence.member_or_null("direction").string()) : "";
    if (recipe.directed && direction != "head" && direction != "tail") return std::nullopt;
    // A directed document may hold the same node and edge twice, once as head and once as tail; an
    // exact repeat is refused.
    if (!memberships.insert({node, edge, direction}).second) return std::nullopt;
  }
  // These checks concern the recipe more than the document. They may come last because the outcome
  // is the same empty result wherever a rule fails. They must precede the prefixing below, which
  // would turn an empty name into "nodes/" and hide it.
  if (!names_distinct(nodes) || !names_distinct(edges) || !names_distinct(rows) ||
      !is_id_type(recipe.node_id) || !is_id_type(recipe.edge_id)) {
    return std::nullopt;
  }
  if (!recipe.directed) {
    // An undirected table has no "direction" column for names_distinct to find a clash with, so
    // the name is refused explicitly.
    for (const ColumnDeclaration& attribute : recipe.incidences.attributes) {
      if (attribute.name == "direction") return std::nullopt;
    }
  }

  Components components;
  // The result opens with a single-row component holding the flag, followed by the node, hyperedge
  // and incidence columns, named like "nodes/id". same_components is given this order to compare
  // with the decoder's.
  LogicalComponent flag = LogicalComponent::vector("directed", LogicalType::kBool);
  std::get<BoolValues>(flag.values).push_back(recipe.directed ? 1 : 0);
  flag.valid.push_back(1);
  components.push_back(std::move(flag));
  for (auto [prefix, table] : {std::pair{"nodes/", &nodes}, std::pair{"hyperedges/", &edges},
                               std::pair{"incidences/", &rows}}) {
    for (LogicalComponent& column : *table) {
      column.name.insert(0, prefix);
      components.push_back(std::move(column));
    }
  }
  return components;
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  static constexpr LogicalType kIdTypes[] = {LogicalType::kInt64, LogicalType::kString,
                                             LogicalType::kInt64, LogicalType::kFloat64};
  // "weight", "direction" and "id" are there to collide with built-in column names, and the empty
  // name to be refused.
  static const ColumnDeclaration kAttributes[] = {
      {"", LogicalType::kString},          {"name", LogicalType::kString},
      {"km", LogicalType::kFloat64},       {"count", LogicalType::kInt64},
      {"ok", LogicalType::kBool},          {"weight", LogicalType::kFloat64},
      {"direction", LogicalType::kString}, {"id", LogicalType::kInt64}};
  fuzz::FuzzInput input(data, size);
  const std::uint8_t shape_byte = input.byte();
  HifRecipe recipe;
  recipe.directed = (shape_byte & 1) != 0;
  recipe.node_id = kIdTypes[(shape_byte >> 1) & 3];
  // Index 3 becomes bool for hyperedges and stays float64 for nodes, so both refused types occur.
  // A shape byte of 0x38, for example, gives an undirected recipe with int64 node IDs, bool
  // hyperedge IDs and a node weight column.
  recipe.edge_id = kIdTypes[(shape_byte >> 3) & 3] == LogicalType::kFloat64
                       ? LogicalType::kBool
                       : kIdTypes[(shape_byte >> 3) & 3];
  for (HifTableSpec* extra_columns : {&recipe.nodes, &recipe.hyperedges, &recipe.incidences}) {
    const std::uint8_t attribute_byte = input.byte();
    // Byte 0x11 holds index 1 in its low three bits and index 2 in the next three, so it declares
    // "name" and "km". Byte 0x09 declares "name" twice, which names_distinct refuses.
    for (unsigned index : {attribute_byte & 7u, (attribute_byte >> 3) & 7u}) {
      // Index 0 means no attribute; the empty name is reached through bit 6.
      if (index != 0) extra_columns->attributes.push_back(kAttributes[index]);
    }
    if (attribute_byte & 0x40) extra_columns->attributes.push_back(kAttributes[0]);
  }
  recipe.nodes.weight = (shape_byte & 0x20) != 0;
  recipe.hyperedges.weight = (shape_byte & 0x40) != 0;
  recipe.incidences.weight = (shape_byte & 0x80) != 0;
  const fuzz::StreamShape shape = fuzz::other_shape(input);
  const std::string_view text = input.rest();

  const Result<std::vector<LogicalComponent>> decoded = decode_hif(fuzz::stream_of(text), recipe);
  fuzz::require_same_outcome(decoded, decode_hif(fuzz::stream_of(text, shape), recipe),
                             "the decode does not depend on the stream's shape");
  const std::optional<std::vector<LogicalComponent>> expected = fuzz::plain_hif(text, recipe);
  // Settles that both sides accept or both refuse, so `expected` can be dereferenced below once
  // the decode is known to have succeeded.
  FUZZ_REQUIRE(decoded.ok() == expected.has_value(), "the decoder keeps the document rules");
  if (!decoded.ok()) {
    fuzz::check_failure(decoded.failure(), {FailureCategory::kDecode});
    return 0;
  }
  FUZZ_REQUIRE(fuzz::same_components(decoded.value(), *expected),
               "the decoder gives the document's rows");
  fuzz::check_encodable(decoded.value());
  return 0;
}
