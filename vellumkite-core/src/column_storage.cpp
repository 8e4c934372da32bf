// The one place the core talks to the system about memory: the JSON arena's
// blocks, the buffers HTTP bodies are inflated into, growing columns, large
// hash tables, and the pages of the LIBSVM matrix's columns.
#include "column_storage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vellumkite {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// A large document fills a hundred megabytes of fresh blocks, and faulting
// them in 4 KiB pages cost two thirds as much as parsing into them. So a
// block of at least one huge page is rounded to whole huge pages and asks
// for them, where the kernel leaves that to the program; when the kernel
// declines, its pages are ordinary ones.
namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

// Only whole huge pages inside the buffer are advised: the pages around them
// may hold the allocator's or R's own data.
void advise_huge_pages(void* bytes, std::size_t size) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (start + size) / kHugePage * kHugePage;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::size_t bytes_before_huge_page(const void* bytes) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  return static_cast<std::size_t>((kHugePage - start % kHugePage) % kHugePage);
}

unsigned char* allocate_large_block(std::size_t& capacity) {
  if (capacity < kHugePage) return static_cast<unsigned char*>(std::malloc(capacity));
  capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  void* const bytes = std::aligned_alloc(kHugePage, capacity);
  if (bytes != nullptr) ::madvise(bytes, capacity, MADV_HUGEPAGE);
  return static_cast<unsigned char*>(bytes);
}
#else
void advise_huge_pages(void*, std::size_t) {}

std::size_t bytes_before_huge_page(const void*) { return 0; }

unsigned char* allocate_large_block(std::size_t& capacity) {
  return static_cast<unsigned char*>(std::malloc(capacity));
}
#endif

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// One call faults a whole range of ordinary pages, where a trap per page
// cost about as much as decoding into them. Kernels before 5.14 refuse the
// advice, and the writes then fault as they always did.
void prefault_pages(void* bytes, std::size_t size) {
  static const std::uintptr_t kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t first = (start + kPage - 1) / kPage * kPage;
  const std::uintptr_t last = (start + size) / kPage * kPage;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}
#else
void prefault_pages(void*, std::size_t) {}
#endif

// The pages before the storage's first huge page boundary can only be small
// ones, and they are faulted as far as a quarter of the storage, which a
// column grown fourfold fills. Faulted a stretch at a time, 4 KiB pages
// still cost a third of a LIBSVM decode; in 2 MiB pages a tenth, most of it
// the kernel zeroing them.
void prepare_fresh_storage(void* storage, std::size_t capacity, std::size_t held) {
  advise_huge_pages(storage, capacity);
  const std::size_t head = bytes_before_huge_page(storage);
  prefault_pages(storage, std::max(held, capacity / 4 >= head ? head : 0));
}

void keep_room(StringValues& strings, std::size_t values, std::size_t bytes) {
  const bool values_fit = strings.offsets().capacity() - strings.offsets().size() >= values;
  const bool bytes_fit = strings.byte_capacity() - strings.bytes().size() >= bytes;
  if (values_fit && bytes_fit) return;
  strings.reserve_fresh(grown_capacity(strings.offsets().capacity(), strings.size() + values),
                        grown_capacity(strings.byte_capacity(), strings.bytes().size() + bytes),
                        prepare_fresh_storage);
}

}  // namespace vellumkite
