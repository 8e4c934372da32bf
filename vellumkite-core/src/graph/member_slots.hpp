// Where the members of a fixed set of names sit in the objects of a list.
// The objects of a HIF list mostly share one list of keys, so the search
// for each name is made once per list of keys, not once per object.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_value.hpp"

namespace vellumkite {

class MemberSlots {
 public:
  /// The names are borrowed: they must outlive this.
  explicit MemberSlots(std::vector<std::string_view> names);

  /// Finds the names among the members of `object`, an object; what
  /// follows answers for it until the next call.
  void match(JsonValue object) {
    const void* const key_list = object.key_list();
    if (key_list == nullptr || key_list != key_list_) rematch(object, key_list);
  }
  /// Whether the key of every member of the matched object is a name.
  bool all_known() const { return all_known_; }
  /// The member named names[i] of the matched object, if it has one.
  std::optional<JsonValue> member(JsonValue object, std::size_t i) const {
    if (member_of_name_[i] == kAbsent) return std::nullopt;
    return object.member_value(member_of_name_[i]);
  }

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  void rematch(JsonValue object, const void* key_list);

  std::vector<std::string_view> names_;
  const void* key_list_ = nullptr;  // of the object matched last; null for none
  std::vector<std::size_t> member_of_name_;
  bool all_known_ = true;
};

}  // namespace vellumkite
