// Large blocks of memory, asked for in huge pages where the system lets a
// program ask: the JSON value arena's blocks, the buffer an HTTP gzip body
// is inflated into, the room decoded columns grow into and the HIF decoder's
// large hash tables; and the pages of the LIBSVM matrix's growing columns,
// faulted in ahead of their writes. Faulting such memory in 4 KiB pages one
// trap at a time costs more than filling it. This file is the one that asks
// the system.
#pragma once

#include <cstddef>
#include <vector>

namespace vellumkite {

/// Storage for a block of the JSON value arena, released with std::free.
/// A block of at least one huge page may be rounded up to whole huge pages
/// (`capacity` is updated) and asked for in them, where the system lets a
/// program ask; elsewhere it is plain malloc. Null when memory runs out.
unsigned char* allocate_large_block(std::size_t& capacity);

/// Asks for huge pages under the whole huge pages within bytes[0, size) that
/// are still to be touched, where the system lets a program ask; advice only.
void advise_huge_pages(void* bytes, std::size_t size);

/// Moves the sequence into fresh storage of `capacity`, first handing that
/// storage to prepare(data, capacity), so that advice given there also
/// covers the pages the copy of the values held writes.
template <typename T, typename Prepare>
void move_to_fresh_storage(std::vector<T>& sequence, std::size_t capacity, Prepare prepare) {
  std::vector<T> grown;
  grown.reserve(capacity);
  prepare(grown.data(), grown.capacity());
  grown.assign(sequence.begin(), sequence.end());
  sequence.swap(grown);
}

/// As sequence.reserve(capacity), but the fresh storage is advised before
/// the values held are copied into it, so that the copy too faults in huge
/// pages.
template <typename T>
void reserve_in_huge_pages(std::vector<T>& sequence, std::size_t capacity) {
  if (capacity <= sequence.capacity()) return;
  move_to_fresh_storage(sequence, capacity, [](T* data, std::size_t room) {
    advise_huge_pages(data, room * sizeof(T));
  });
}

/// Faults in, writable and with their contents kept, the whole pages within
/// bytes[0, size), in one call where the system has one; elsewhere nothing
/// (each page is then faulted by its first write).
void prefault_pages(void* bytes, std::size_t size);

}  // namespace vellumkite
