/*
 * Builds a table with one row per distinct ID. Listed entities must be read before references are
 * added: an ID that a reference had already entered in seen_ would make its listed entity fail as
 * a duplicate. Both paths enter the ID in the set before appending its row.
 */
#include "graph/hif_entities.hpp"

#include <array>

#include "graph/member_slots.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

HifEntityTable::HifEntityTable(std::string_view id_key, LogicalType id_type,
                               const HifTableSpec& declaration, std::size_t listed)
    : id_key_(id_key), declaration_(declaration), seen_(listed) {
  table_.reserve(1 + (declaration.weight ? 1 : 0) + declaration.attributes.size());
  table_.push_back(LogicalComponent::vector("id", id_type));
  add_attribute_columns(table_, declaration);
  reserve_rows(table_, listed);
}

Status HifEntityTable::read_listed(JsonValue entities) {
  LogicalComponent& ids = table_.front();
  // Stays valid through the loop because rows grow the columns, not table_ itself. With no weight
  // or attributes declared it points one past the end, and apply_hif_attrs never dereferences it.
  LogicalComponent* const value_columns = table_.data() + 1;
  HifAttributeNames names(declaration_);
  MemberSlots member_slots({id_key_, "attrs", "weight"});
  std::array<std::optional<JsonValue>, 3> members;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const JsonValue entity = entities.element(i);
    if (entity.kind() != JsonKind::kObject) return message_failure(MessageId::hif_expected_entity);
    VK_TRY(match_members(entity, member_slots, members));
    // A missing ID becomes null, so it fails as hif_invalid_id just as a float does.
    const JsonValue id_value = members[0] ? *members[0] : JsonValue::null();
    const std::optional<EntityId> id = hif_id(id_value);
    if (!id) return message_failure(MessageId::hif_invalid_id);
    if (!seen_.insert(*id)) return message_failure(MessageId::hif_duplicate_id);
    // The set keeps the int64 1 and the string "1" apart, so a kind that
    // does not suit the column fails here rather than as a duplicate.
    VK_TRY(append_json_value(ids, id_value, true));
    VK_TRY(apply_hif_attrs(value_columns, members[1] ? &*members[1] : nullptr,
                           members[2] ? &*members[2] : nullptr, declaration_, names));
  }
  return Status();
}

Status HifEntityTable::add_named_only(JsonValue value) {
  // The ID goes first, so a kind that does not suit the column fails before the others grow.
  VK_TRY(append_json_value(table_.front(), value, true));
  for (std::size_t column = 1; column < table_.size(); ++column) {
    append_missing_value(table_[column]);
  }
  return Status();
}

}  // namespace vellumkite
