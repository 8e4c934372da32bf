// The tokens a recipe declares as missing values, matched on exact bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumkite {

class MissingValueSet {
 public:
  MissingValueSet() = default;
  /// The members must be pairwise distinct (the recipe check ensures it).
  explicit MissingValueSet(const std::vector<std::string>& members);

  bool empty() const { return members_.empty(); }
  /// True when some member equals `token` byte for byte. Inline to the
  /// length test, which settles almost every field of data.
  bool contains(std::string_view token) const {
    const std::size_t length = token.size() < 63 ? token.size() : 63;
    return (length_bits_ >> length & 1) != 0 && contains_of_member_length(token);
  }

 private:
  bool contains_of_member_length(std::string_view token) const;

  std::vector<std::string> members_;
  // Open addressing with linear probing; a slot holds a member index + 1, 0 is free.
  std::vector<std::uint32_t> slots_;
  std::size_t slot_mask_ = 0;
  // Bit k is set when some member is k bytes long (k < 63), bit 63 for any
  // longer one: most fields are rejected on their length without hashing.
  std::uint64_t length_bits_ = 0;
};

}  // namespace vellumkite
