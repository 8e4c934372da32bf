// The allocator of column storage. A decode writes tens of megabytes of
// fresh column memory front to back, and with 4 KiB pages the kernel's
// fault handling costs as much as the typing itself. Large blocks are
// therefore mapped on 2 MiB boundaries and offered to transparent huge
// pages: one fault per 2 MiB. Small blocks come from the heap as usual.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace vellumkite {

namespace column_memory {

/// Blocks of at least this many bytes are mapped rather than taken from
/// the heap, where the system can map them with huge pages. Below it a
/// huge page would be mostly unused.
inline constexpr std::size_t kMappedBlockMinimum = std::size_t{4} << 20;

/// As operator new (throws std::bad_alloc), aligned for any scalar.
void* allocate(std::size_t bytes);
/// Frees a block from allocate; `bytes` must be the size it was asked for.
void deallocate(void* block, std::size_t bytes) noexcept;

}  // namespace column_memory

// Stateless, so containers move and swap their storage freely.
template <typename T>
struct ColumnAllocator {
  using value_type = T;

  ColumnAllocator() noexcept = default;
  template <typename U>
  ColumnAllocator(const ColumnAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(column_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    column_memory::deallocate(block, n * sizeof(T));
  }
};

template <typename T, typename U>
bool operator==(const ColumnAllocator<T>&, const ColumnAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const ColumnAllocator<T>&, const ColumnAllocator<U>&) noexcept {
  return false;
}

}  // namespace vellumkite
