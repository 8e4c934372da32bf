// How HIF values become rows of typed columns: one JSON value into one
// column, and a row's "weight" and "attrs" into the columns that a table
// declaration lists. The document-level rules live in the HIF decoder.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "graph/json_value.hpp"
#include "graph/member_slots.hpp"
#include "graph/topology_table.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/hif_decoder.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// Appends one row to `column` by its logical type: any number to float64,
/// an integer in int64 range to int64, a string to string, a boolean to
/// bool; nothing else converts. Null fails in a required column and is a
/// missing entry otherwise.
Status append_json_value(LogicalComponent& column, JsonValue value, bool required);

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
/// "weight" members (nothing where the row has none).
Status apply_hif_attrs(LogicalComponent* value_columns, std::optional<JsonValue> attrs,
                       std::optional<JsonValue> weight, const HifTableSpec& declaration,
                       HifAttributeNames& names);

}  // namespace vellumkite
