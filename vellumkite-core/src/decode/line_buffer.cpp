/*
 * Appends bytes to a record's buffer, doubling its capacity up to the ceiling and beyond that
 * reserving only the exact size needed.
 */
#include "decode/line_buffer.hpp"

#include <new>

namespace vellumkite {

void LineBuffer::append(const char* bytes, std::size_t size) {
  const std::size_t held = bytes_.size();
  if (size > bytes_.capacity() - held) {
    if (size > SIZE_MAX - held) throw std::bad_alloc();
    const std::size_t needed = held + size;
    constexpr std::size_t kSmallest = 4096;
    std::size_t capacity = bytes_.capacity() < kSmallest ? kSmallest : bytes_.capacity();
    while (capacity < needed && capacity < growth_ceiling_ && capacity <= SIZE_MAX / 2) {
      capacity *= 2;
    }
    if (capacity > growth_ceiling_) capacity = growth_ceiling_;
    // The ceiling limits spare room, not content: with a ceiling of 5000, 4096 bytes held and 2000
    // more reserve 6096.
    if (capacity < needed) capacity = needed;
    bytes_.reserve(capacity);
  }
  bytes_.append(bytes, size);
}

}  // namespace vellumkite
