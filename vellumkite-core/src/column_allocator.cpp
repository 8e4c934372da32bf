#include "vellumkite/column_allocator.hpp"

#include <cstdint>

#if defined(__has_include)
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#endif

namespace vellumkite::column_memory {

// Mapping needs mmap and the huge-page advice; without them every block
// comes from the heap, which is what a mapping would gain nothing over.
#if defined(MADV_HUGEPAGE) && defined(MAP_ANONYMOUS)

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mapped_size(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A mapping of `size` bytes (a multiple of kHugePage) that starts on a huge
// page boundary: map one huge page more, then unmap the ragged ends.
void* map_aligned(std::size_t size) {
  const std::size_t padded = size + kHugePage;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned != start) munmap(raw, aligned - start);
  const std::size_t tail = start + padded - (aligned + size);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kMappedBlockMinimum) return ::operator new(bytes);
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t size = mapped_size(bytes);
  void* block = map_aligned(size);
  if (block == nullptr) throw std::bad_alloc();
  // Advice only: where the system declines, the block still works with
  // small pages.
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void deallocate(void* block, std::size_t bytes) noexcept {
  if (bytes < kMappedBlockMinimum) {
    ::operator delete(block);
  } else {
    munmap(block, mapped_size(bytes));
  }
}

#else

void* allocate(std::size_t bytes) { return ::operator new(bytes); }

void deallocate(void* block, std::size_t) noexcept { ::operator delete(block); }

#endif

}  // namespace vellumkite::column_memory
