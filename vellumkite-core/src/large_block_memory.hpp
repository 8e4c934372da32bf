// Large blocks of memory, asked for in huge pages where the system lets a
// program ask: the JSON value arena's blocks and the buffer an HTTP gzip body
// is inflated into; and the pages of growing columns, faulted in ahead of
// their writes. Faulting such memory in 4 KiB pages one trap at a time costs
// more than filling it. This file is the one that asks the system.
#pragma once

#include <cstddef>

namespace vellumkite {

/// Storage for a block of the JSON value arena, released with std::free.
/// A block of at least one huge page may be rounded up to whole huge pages
/// (`capacity` is updated) and asked for in them, where the system lets a
/// program ask; elsewhere it is plain malloc. Null when memory runs out.
unsigned char* allocate_large_block(std::size_t& capacity);

/// Asks for huge pages under the whole huge pages within bytes[0, size) that
/// are still to be touched, where the system lets a program ask; advice only.
void advise_huge_pages(void* bytes, std::size_t size);

/// Faults in, writable and with their contents kept, the whole pages within
/// bytes[0, size), in one call where the system has one; elsewhere nothing
/// (each page is then faulted by its first write).
void prefault_pages(void* bytes, std::size_t size);

}  // namespace vellumkite
