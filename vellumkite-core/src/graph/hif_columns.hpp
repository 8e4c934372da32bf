// How HIF values become rows of typed columns: one JSON value into one
// column, and a row's "weight" and "attrs" into the columns that a table
// declaration lists. The document-level rules live in the HIF decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/member_slots.hpp"
#include "graph/topology_table.hpp"
#include "json/json_value.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/hif_decoder.hpp"
#include "vellumkite/message_catalogue.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// append_json_value for a value whose kind does not suit the column.
Status append_unsuited_json_value(LogicalComponent& column, JsonValue value, bool required);

/// Appends the value when its kind suits the column; false leaves the column
/// as it was. Inline with append_json_value: it runs for every value of a
/// document's rows.
inline bool append_if_suited(LogicalComponent& column, JsonValue value) {
  const JsonKind kind = value.kind();
  if (auto* numbers = std::get_if<Float64Values>(&column.values)) {
    if (kind == JsonKind::kFloat) {
      numbers->push_back(value.float_value());
    } else if (kind == JsonKind::kNonNegativeInteger) {
      numbers->push_back(static_cast<double>(value.non_negative_integer()));
    } else if (kind == JsonKind::kNegativeInteger) {
      numbers->push_back(static_cast<double>(value.negative_integer()));
    } else {
      return false;
    }
  } else if (auto* integers = std::get_if<Int64Values>(&column.values)) {
    // An integral float (2.0, 1e3) is still a float: it was written as one.
    constexpr std::uint64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    if (kind == JsonKind::kNonNegativeInteger && value.non_negative_integer() <= kInt64Max) {
      integers->push_back(static_cast<std::int64_t>(value.non_negative_integer()));
    } else if (kind == JsonKind::kNegativeInteger) {
      integers->push_back(value.negative_integer());
    } else {
      return false;
    }
  } else if (auto* texts = std::get_if<StringValues>(&column.values)) {
    if (kind != JsonKind::kString) return false;
    texts->push_back(value.string());
  } else {
    if (kind != JsonKind::kBool) return false;
    std::get<BoolValues>(column.values).push_back(value.boolean() ? 1 : 0);
  }
  return true;
}

/// Appends one row to `column` by its logical type: any number to float64,
/// an integer in int64 range to int64, a string to string, a boolean to
/// bool; nothing else converts. Null fails in a required column and is a
/// missing entry otherwise.
inline Status append_json_value(LogicalComponent& column, JsonValue value, bool required) {
  if (!append_if_suited(column, value)) return append_unsuited_json_value(column, value, required);
  column.valid.push_back(1);
  return Status();
}

/// Appends a missing entry: the type's placeholder, flagged invalid.
void append_missing_value(LogicalComponent& column);

/// Appends an empty float64 "weight" column when the declaration has a weight, then
/// one empty column per declared attribute, in declared order.
void add_attribute_columns(TopologyTable& table, const HifTableSpec& declaration);

/// A declaration's attribute names, found in the rows' "attrs" objects
/// once per list of keys that the objects share (see MemberSlots). The names
/// are borrowed: the declaration must outlive this.
class HifAttributeNames {
 public:
  explicit HifAttributeNames(const HifTableSpec& declaration);
  MemberSlots& slots() { return slots_; }

 private:
  MemberSlots slots_;
};

/// Appends one row from `row` (an object) to the columns that
/// add_attribute_columns made for `declaration`, starting at `value_columns`.
/// "attrs" is checked whole (an object of declared keys) before the weight
/// is read, and the weight before any attribute value.
Status apply_hif_attrs(LogicalComponent* value_columns, JsonValue row,
                       const HifTableSpec& declaration, HifAttributeNames& names);

/// As above, for a caller that has already found the row's "attrs" and
/// "weight" members (null where the row has none). Pointers rather than
/// optionals: an optional built for the call is written in pieces and then
/// read whole, which stalls the loops over the rows.
Status apply_hif_attrs(LogicalComponent* value_columns, const JsonValue* attrs,
                       const JsonValue* weight, const HifTableSpec& declaration,
                       HifAttributeNames& names);

/// Reserves room for `rows` rows in every column of the table.
void reserve_rows(TopologyTable& table, std::size_t rows);

/// The members of one HIF object that the rules read, slot i for the name
/// `slots` has at i; a key outside those names fails as "unknown HIF
/// field", before any member is looked at.
template <std::size_t N>
Status match_members(JsonValue object, MemberSlots& slots,
                     std::array<std::optional<JsonValue>, N>& found) {
  slots.match(object);
  if (!slots.all_known()) return message_failure(MessageId::hif_unknown_field);
  for (std::size_t i = 0; i < N; ++i) found[i] = slots.member(object, i);
  return Status();
}

}  // namespace vellumkite
