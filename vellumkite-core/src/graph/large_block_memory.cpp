// The one place the JSON arena talks to the system about memory.
#include "graph/large_block_memory.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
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

unsigned char* allocate_large_block(std::size_t& capacity) {
  if (capacity < kHugePage) return static_cast<unsigned char*>(std::malloc(capacity));
  capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  void* const bytes = std::aligned_alloc(kHugePage, capacity);
  if (bytes != nullptr) ::madvise(bytes, capacity, MADV_HUGEPAGE);
  return static_cast<unsigned char*>(bytes);
}
#else
unsigned char* allocate_large_block(std::size_t& capacity) {
  return static_cast<unsigned char*>(std::malloc(capacity));
}
#endif

}  // namespace vellumkite
