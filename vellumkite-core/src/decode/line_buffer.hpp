// The bytes of one record gathered across buffer refills. It grows with
// realloc, which moves a large block by remapping its pages rather than
// copying it, so gathering a record of n bytes needs about n bytes of memory
// at its peak instead of the old and the new block side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellumkite {

class LineBuffer {
 public:
  /// Growth by doubling stops at `growth_ceiling` bytes, so that a buffer
  /// meant to hold at most that much never reserves twice as much.
  explicit LineBuffer(std::size_t growth_ceiling = SIZE_MAX) : growth_ceiling_(growth_ceiling) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer();

  /// Appends `size` bytes; throws std::bad_alloc when memory runs out.
  void append(const char* bytes, std::size_t size);
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t growth_ceiling_;
};

}  // namespace vellumkite
