/*
 * Turns JSON values into rows of typed columns. A column keeps its values and a parallel list of
 * valid flags, so code that appends to one must append to the other. add_attribute_columns lays
 * out the weight first, then the attributes in declared order, and apply_hif_attrs walks that
 * layout with a bare pointer, so the two must change together. A failure partway through a row
 * leaves its columns uneven.
 */
#include "graph/hif_columns.hpp"

#include <type_traits>
#include <variant>

#include "column_storage.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

MessageId type_mismatch_message(LogicalType type) {
  switch (type) {
    case LogicalType::kFloat64: return MessageId::json_expected_float64;
    case LogicalType::kInt64: return MessageId::json_expected_int64;
    case LogicalType::kString: return MessageId::json_expected_string;
    case LogicalType::kBool: return MessageId::json_expected_bool;
  }
  // Reached only when `type` holds none of the four enumerators; without it, control would run off
  // the end of the function.
  return MessageId::json_expected_float64;
}

}  // namespace

Status append_unsuited_json_value(LogicalComponent& column, JsonValue value, bool required) {
  if (value.is_null() && !required) {
    append_missing_value(column);
    return Status();
  }
  // The message names the column's type, not the value's, and a required null ends here too: a
  // directed incidence without a direction reports json_expected_string.
  return message_failure(type_mismatch_message(column.logical_type()));
}

void append_missing_value(LogicalComponent& column) {
  append_placeholder(column.values);
  // Only this flag tells the placeholder from a real value.
  column.valid.push_back(0);
}

// A large document's columns take tens of megabytes: in huge pages they
// fault in a few traps, where 4 KiB pages cost one trap each.
void reserve_rows(TopologyTable& table, std::size_t rows) {
  for (LogicalComponent& column : table) {
    std::visit(
        [&](auto& values) {
          if constexpr (std::is_same_v<std::decay_t<decltype(values)>, StringValues>) {
            keep_room(values, rows, 0);
          } else {
            keep_room(values, rows);
          }
        },
        column.values);
    keep_room(column.valid, rows);
  }
}

void add_attribute_columns(TopologyTable& table, const HifTableSpec& declaration) {
  if (declaration.weight)
    table.push_back(LogicalComponent::vector("weight", LogicalType::kFloat64));
  for (const ColumnDeclaration& attribute : declaration.attributes) {
    table.push_back(LogicalComponent::vector(attribute.name, attribute.type));
  }
}

namespace {

// Order matters: apply_hif_attrs asks for slot i to get the value of attribute i.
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
  const std::optional<JsonValue> attrs = row.member("attrs");
  const std::optional<JsonValue> weight = row.member("weight");
  return apply_hif_attrs(value_columns, attrs ? &*attrs : nullptr, weight ? &*weight : nullptr,
                         declaration, names);
}

Status apply_hif_attrs(LogicalComponent* value_columns, const JsonValue* attrs,
                       const JsonValue* weight, const HifTableSpec& declaration,
                       HifAttributeNames& names) {
  MemberSlots& slots = names.slots();
  if (attrs) {
    if (attrs->kind() != JsonKind::kObject) return message_failure(MessageId::hif_attrs_not_object);
    slots.match(*attrs);
    if (!slots.all_known()) return message_failure(MessageId::hif_undeclared_attribute);
  }
  // With a weight and attributes a and b, they land in value_columns[0], [1] and [2]; without a
  // declared weight, a lands in [0]. The pointer advances even when the row lacks a value, or
  // later values would shift.
  LogicalComponent* column = value_columns;
  if (declaration.weight) {
    VK_TRY(append_json_value(*column++, weight ? *weight : JsonValue::null(), false));
  } else if (weight) {
    // Presence counts, not content: an undeclared weight fails even when its value is null.
    return message_failure(MessageId::hif_undeclared_weight);
  }
  // "attrs" is now an object or absent; read leniently, an absent one is
  // null, and so is every member of it.
  for (std::size_t i = 0; i < declaration.attributes.size(); ++i) {
    // Without attrs, `slots` was not matched for this row and may still describe an earlier one,
    // so it must not be asked.
    const std::optional<JsonValue> value = attrs ? slots.member(*attrs, i) : std::nullopt;
    VK_TRY(append_json_value(*column++, value ? *value : JsonValue::null(), false));
  }
  return Status();
}

}  // namespace vellumkite
