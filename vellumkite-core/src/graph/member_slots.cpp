/*
 * Compares every key of an object with every name and keeps the matching member indices for later
 * lookups.
 */
#include "graph/member_slots.hpp"

#include <utility>

namespace vellumkite {

MemberSlots::MemberSlots(std::vector<std::string_view> names)
    : names_(std::move(names)), member_of_name_(names_.size(), kAbsent) {}

void MemberSlots::rematch(JsonValue object, const void* key_list) {
  key_list_ = key_list;
  // Without this, a name missing here would keep the previous object's index.
  member_of_name_.assign(names_.size(), kAbsent);
  all_known_ = true;
  for (std::size_t member = 0; member < object.size(); ++member) {
    const std::string_view key = object.member_key(member);
    bool known = false;
    // A name given twice finds the same member both times.
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] != key) continue;
      // When the object repeats a key, the last such member wins.
      member_of_name_[i] = member;
      known = true;
    }
    all_known_ = all_known_ && known;
  }
}

}  // namespace vellumkite
