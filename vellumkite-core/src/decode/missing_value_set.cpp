/*
 * Builds a hash index over the declared tokens once, in the constructor, then probes it for tokens
 * that passed the inline length test.
 */
#include "decode/missing_value_set.hpp"

#include "vellumkite/hash_mixer.hpp"
#include "vellumkite/hash_table_sizing.hpp"

namespace vellumkite {

namespace {

std::uint64_t length_bit(std::size_t length) {
  // Must clamp as contains does, or long members would be missed; shifting by 64 or more is
  // undefined.
  return std::uint64_t{1} << (length < 63 ? length : 63);
}

std::size_t hash_of(std::string_view token) {
  return static_cast<std::size_t>(hash_bytes(token.data(), token.size()));
}

}  // namespace

MissingValueSet::MissingValueSet(const std::vector<std::string>& members) : members_(members) {
  // length_bits_ stays 0 here, so contains never probes the empty slots_.
  if (members_.empty()) return;
  // Masking needs a power of two, and an unmatched probe ends only at a free slot, so the count
  // must exceed the members.
  const std::size_t slot_count = slot_count_for(members_.size());
  slots_.assign(slot_count, 0);
  slot_mask_ = slot_count - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    length_bits_ |= length_bit(members_[i].size());
    std::size_t slot = hash_of(members_[i]) & slot_mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & slot_mask_;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

bool MissingValueSet::contains_of_member_length(std::string_view token) const {
  for (std::size_t slot = hash_of(token) & slot_mask_; slots_[slot] != 0;
       slot = (slot + 1) & slot_mask_) {
    if (members_[slots_[slot] - 1] == token) return true;
  }
  return false;
}

}  // namespace vellumkite
