// The shape of a stored object: its keys as written and the layout the tree
// gave its members. The objects of a list mostly repeat the keys of the one
// before, in the same order; such an object is laid out as its sibling was,
// with no key hashed, sorted or looked up again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "json/json_value.hpp"

namespace vellumkite {

/// A key as the document writes it before its value, `"key":`, held as the
/// two words a compare reads at once, with the masks of the bytes it takes.
struct JsonSpelledKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t low_mask = 0;
  std::uint64_t high_mask = 0;
  std::size_t length = 0;  // in bytes; 0 for a spelling longer than the two words
};

struct JsonObjectShape {
  // Larger objects are rare in documents of many similar objects.
  static constexpr std::size_t kMaxMembers = 16;

  /// Members as written; 0 when there is no shape to follow.
  std::size_t count = 0;
  /// Members left once repeated keys are dropped.
  std::size_t kept = 0;
  /// The stored keys in document order. Each is plain text (printable
  /// ASCII, no quote or backslash), so its bytes in the document are
  /// exactly its stored bytes.
  std::array<JsonKey, kMaxMembers> written{};
  /// The written keys as the document spells them, set by the reader that
  /// follows the shape.
  std::array<JsonSpelledKey, kMaxMembers> spelled{};
  /// Of member i in key order, its index in document order.
  std::array<std::uint8_t, kMaxMembers> order{};
  /// The object's stored key list, shared with every object of this shape.
  const JsonKey* stored_keys = nullptr;
  /// Objects at this level still to close without recording their shape,
  /// and the run the next miss starts. Recording costs a pass over every
  /// key, which a level whose objects vary never earns back; a stale shape
  /// is still a true one, so the next object may yet follow it.
  std::uint32_t unrecorded = 0;
  std::uint32_t backoff = 0;
};

}  // namespace vellumkite
