#include "decode/line_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vellumkite {

LineBuffer::~LineBuffer() { std::free(data_); }

void LineBuffer::append(const char* bytes, std::size_t size) {
  if (size > capacity_ - size_) {
    if (size > SIZE_MAX - size_) throw std::bad_alloc();
    const std::size_t needed = size_ + size;
    constexpr std::size_t kSmallest = 4096;
    std::size_t capacity = capacity_ < kSmallest ? kSmallest : capacity_;
    while (capacity < needed && capacity < growth_ceiling_ && capacity <= SIZE_MAX / 2) {
      capacity *= 2;
    }
    if (capacity > growth_ceiling_) capacity = growth_ceiling_;
    if (capacity < needed) capacity = needed;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  if (size != 0) std::memcpy(data_ + size_, bytes, size);
  size_ += size;
}

}  // namespace vellumkite
