// TextBytes: the growable byte store behind a string column (and behind a
// record gathered across buffer refills). A decoder appends millions of
// short texts to it, one per field, so an append is inline: a capacity check
// and a copy sized for short texts, with no call into the library for the
// few bytes of a typical field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vellumkite {

/// Readies fresh storage of `capacity` bytes before `held` bytes move in:
/// how a store that grows to many megabytes asks for its pages.
using StoragePreparer = void (*)(void* storage, std::size_t capacity, std::size_t held);

class TextBytes {
 public:
  TextBytes() = default;
  TextBytes(const TextBytes& other);
  TextBytes& operator=(const TextBytes& other);
  TextBytes(TextBytes&& other) noexcept;
  TextBytes& operator=(TextBytes&& other) noexcept;
  ~TextBytes();

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return std::string_view(data_, size_); }

  void append(const char* text, std::size_t length) {
    if (length > capacity_ - size_) grow_for(length);
    copy_short(data_ + size_, text, length);
    size_ += length;
  }
  /// Makes room for `bytes` in all; never shrinks. Throws std::bad_alloc.
  void reserve(std::size_t bytes);
  /// As reserve, into fresh storage that `prepare` readies before the bytes
  /// held are copied in.
  void reserve_fresh(std::size_t bytes, StoragePreparer prepare);
  /// Empties the store and keeps its memory.
  void clear() { size_ = 0; }

 private:
  // A copy of n bytes by two overlapping loads and stores of the widest
  // size that fits, as a library memcpy does inside, without its call.
  static void copy_short(char* out, const char* in, std::size_t n) {
    if (n >= 16) {
      std::memcpy(out, in, n);
    } else if (n >= 8) {
      copy_ends<std::uint64_t>(out, in, n);
    } else if (n >= 4) {
      copy_ends<std::uint32_t>(out, in, n);
    } else if (n > 0) {
      out[0] = in[0];
      out[n / 2] = in[n / 2];
      out[n - 1] = in[n - 1];
    }
  }

  // The first and the last sizeof(Word) bytes of n, for n in [size, 2 size].
  template <typename Word>
  static void copy_ends(char* out, const char* in, std::size_t n) {
    Word head, tail;
    std::memcpy(&head, in, sizeof head);
    std::memcpy(&tail, in + n - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
  }

  // Out of line: growth is rare. At least doubles, so appends stay amortised.
  void grow_for(std::size_t length);

  // Empty buffers point at a shared byte that is never written, so data() is
  // never null: callers copy from it with a size of 0, which a null pointer
  // would make undefined.
  static inline char no_bytes_[1] = {0};

  char* data_ = no_bytes_;  // owned when capacity_ > 0
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vellumkite
