#include "decode/missing_value_set.hpp"

#include <functional>

namespace vellumkite {

namespace {

std::uint64_t length_bit(std::size_t length) {
  return std::uint64_t{1} << (length < 63 ? length : 63);
}

std::size_t hash_of(std::string_view token) { return std::hash<std::string_view>{}(token); }

}  // namespace

MissingValueSet::MissingValueSet(const std::vector<std::string>& members) : members_(members) {
  if (members_.empty()) return;
  // At most half full, so probe runs stay short.
  std::size_t slot_count = 4;
  while (slot_count < 2 * members_.size()) slot_count *= 2;
  slots_.assign(slot_count, 0);
  slot_mask_ = slot_count - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    length_bits_ |= length_bit(members_[i].size());
    std::size_t slot = hash_of(members_[i]) & slot_mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & slot_mask_;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

bool MissingValueSet::contains(std::string_view token) const {
  if ((length_bits_ & length_bit(token.size())) == 0) return false;
  for (std::size_t slot = hash_of(token) & slot_mask_; slots_[slot] != 0;
       slot = (slot + 1) & slot_mask_) {
    if (members_[slots_[slot] - 1] == token) return true;
  }
  return false;
}

}  // namespace vellumkite
