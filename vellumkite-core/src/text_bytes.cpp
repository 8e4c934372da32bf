/*
 * Owns a growable run of bytes in malloc storage. A capacity_ of zero means there is nothing to
 * free, so data_ then never reaches free or realloc; a move leaves its source in that state,
 * pointing at no_bytes_. Growth changes the capacity and leaves size_ alone.
 */
#include "vellumkite/text_bytes.hpp"

#include <cstdlib>
#include <new>
#include <utility>

namespace vellumkite {

TextBytes::TextBytes(const TextBytes& other) {
  reserve(other.size_);
  if (other.size_ > 0) std::memcpy(data_, other.data_, other.size_);
  size_ = other.size_;
}

TextBytes& TextBytes::operator=(const TextBytes& other) {
  // The copy is made before anything here changes, so an allocation that throws leaves the old
  // bytes in place.
  if (this != &other) {
    TextBytes copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TextBytes::TextBytes(TextBytes&& other) noexcept
    : data_(std::exchange(other.data_, no_bytes_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextBytes& TextBytes::operator=(TextBytes&& other) noexcept {
  if (this != &other) {
    if (capacity_ > 0) std::free(data_);
    data_ = std::exchange(other.data_, no_bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

TextBytes::~TextBytes() {
  if (capacity_ > 0) std::free(data_);
}

// realloc, because the C library moves a large block by remapping its pages
// rather than copying them.
void TextBytes::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  void* grown = capacity_ > 0 ? std::realloc(data_, bytes) : std::malloc(bytes);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = bytes;
}

void TextBytes::reserve_fresh(std::size_t bytes, StoragePreparer prepare) {
  if (bytes <= capacity_) return;
  char* const grown = static_cast<char*>(std::malloc(bytes));
  if (grown == nullptr) throw std::bad_alloc();
  // prepare gets the new block before a byte is written to it.
  prepare(grown, bytes, size_);
  if (size_ > 0) std::memcpy(grown, data_, size_);
  if (capacity_ > 0) std::free(data_);
  data_ = grown;
  capacity_ = bytes;
}

void TextBytes::grow_for(std::size_t length) {
  // The bound keeps size_ + length from wrapping. With capacity 64, size 60 and length 10, wanted
  // is 70 and doubled 128, so 128 is reserved.
  if (length > SIZE_MAX / 2 - size_) throw std::bad_alloc();
  std::size_t wanted = size_ + length;
  std::size_t doubled = capacity_ < 64 ? 64 : 2 * capacity_;
  reserve(wanted > doubled ? wanted : doubled);
}

}  // namespace vellumkite
