/*
 * Turns JSON values into entries of typed columns, each with a validity flag beside it. A table's
 * value columns are created from its declaration, weight first and then attributes, and rows are
 * later written through a pointer that walks them in that same order. A value of the wrong kind
 * fails the decode, while a null or absent optional one becomes a missing entry.
 */
#include "graph/hif_columns.hpp"

namespace vellumkite {

namespace {

const char* type_mismatch_message(LogicalType type) {
  switch (type) {
    case LogicalType::kFloat64: return "expected a binary64 JSON number";
    case LogicalType::kInt64: return "expected an int64 JSON value";
    case LogicalType::kString: return "expected a JSON string";
    case LogicalType::kBool: return "expected a JSON boolean";
  }
  return "expected a binary64 JSON number";
}

}  // namespace

// append_json_value comes here after append_if_suited has refused the value and left the column
// untouched, so the missing entry is the only one this row adds.
Status append_unsuited_json_value(LogicalComponent& column, JsonValue value, bool required) {
  if (value.is_null() && !required) {
    append_missing_value(column);
    return Status();
  }
  return Failure::decode(type_mismatch_message(column.logical_type()));
}

void append_missing_value(LogicalComponent& column) {
  append_placeholder(column.values);
  column.valid.push_back(0);
}

void add_attribute_columns(TopologyTable& table, const HifTableSpec& declaration) {
  if (declaration.weight)
    table.push_back(LogicalComponent::vector("weight", LogicalType::kFloat64));
  for (const ColumnDeclaration& attribute : declaration.attributes) {
    table.push_back(LogicalComponent::vector(attribute.name, attribute.type));
  }
}

namespace {

std::vector<std::string_view> attribute_names(const HifTableSpec& declaration) {
  std::vector<std::string_view> names;
  names.reserve(declaration.attributes.size());
  for (const ColumnDeclaration& attribute : declaration.attributes) names.push_back(attribute.name);
  return names;
}

}  // namespace

HifAttributeNames::HifAttributeNames(const HifTableSpec& declaration)
    : slots_(attribute_names(declaration)) {}

Status apply_hif_attrs(LogicalComponent* value_columns, JsonValue row,
                       const HifTableSpec& declaration, HifAttributeNames& names) {
  return apply_hif_attrs(value_columns, row.member("attrs"), row.member("weight"), declaration,
                         names);
}

Status apply_hif_attrs(LogicalComponent* value_columns, std::optional<JsonValue> attrs,
                       std::optional<JsonValue> weight, const HifTableSpec& declaration,
                       HifAttributeNames& names) {
  MemberSlots& slots = names.slots();
  if (attrs) {
    if (attrs->kind() != JsonKind::kObject) return Failure::decode("HIF attrs must be an object");
    // Matching ties the declared names to this object's keys, so it must precede the member
    // lookups below.
    slots.match(*attrs);
    if (!slots.all_known()) return Failure::decode("undeclared HIF attribute");
  }
  // The pointer passes a weight column only when one is declared: a weight and two attributes fill
  // columns 0, 1 and 2, while two attributes alone fill 0 and 1. A failure partway can leave the
  // columns at unequal lengths, so the caller must drop the table.
  LogicalComponent* column = value_columns;
  if (declaration.weight) {
    VK_TRY(append_json_value(*column++, weight ? *weight : JsonValue::null(), false));
  } else if (weight) {
    return Failure::decode("undeclared HIF weight");
  }
  // "attrs" is now an object or absent; read leniently, an absent one is
  // null, and so is every member of it.
  for (std::size_t i = 0; i < declaration.attributes.size(); ++i) {
    const std::optional<JsonValue> value = attrs ? slots.member(*attrs, i) : std::nullopt;
    VK_TRY(append_json_value(*column++, value ? *value : JsonValue::null(), false));
  }
  return Status();
}

}  // namespace vellumkite
