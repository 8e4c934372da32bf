// The bytes of one record gathered across buffer refills, in a TextBytes
// whose growth stops at a ceiling: a buffer meant to hold at most that much
// never reserves twice as much, and realloc moves a large block by
// remapping its pages, so gathering a record of n bytes needs about n bytes
// of memory at its peak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vellumkite/text_bytes.hpp"

namespace vellumkite {

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t growth_ceiling = SIZE_MAX) : growth_ceiling_(growth_ceiling) {}

  /// Appends `size` bytes; throws std::bad_alloc when memory runs out.
  void append(const char* bytes, std::size_t size);
  void clear() { bytes_.clear(); }

  std::size_t size() const { return bytes_.size(); }
  std::string_view view() const { return bytes_.view(); }

 private:
  TextBytes bytes_;
  std::size_t growth_ceiling_;
};

}  // namespace vellumkite
