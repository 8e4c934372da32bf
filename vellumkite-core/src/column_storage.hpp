// Where the core's large growing stores get their memory, and how they grow:
// decoded columns, the LIBSVM matrix, the JSON value arena, the buffer an
// HTTP gzip body is inflated into, and the HIF decoder's large hash tables.
// Faulting such memory in 4 KiB pages one trap at a time costs more than
// filling it, so the stores are asked for in huge pages where the system
// lets a program ask, or their pages faulted in ahead of their writes; and
// columns grow fourfold, ahead of need. This file is the one place that
// decides either, and its .cpp the one that asks the system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vellumkite/component.hpp"

namespace vellumkite {

/// How decoded columns grow: fourfold, ahead of need, rather than double
/// when full. Capacity reserved but not yet written costs no memory pages,
/// while every reallocation copies and touches the whole column again, which
/// doubling would do often enough to cost as much as the parsing.
inline constexpr std::size_t kColumnGrowth = 4;

/// The capacity a column of `capacity` grows to when it needs `needed`.
inline std::size_t grown_capacity(std::size_t capacity, std::size_t needed) {
  return std::max(kColumnGrowth * capacity, needed);
}

/// Storage for a block of the JSON value arena or of an inflated body,
/// released with std::free.
/// A block of at least one huge page may be rounded up to whole huge pages
/// (`capacity` is updated) and asked for in them, where the system lets a
/// program ask; elsewhere it is plain malloc. Null when memory runs out.
unsigned char* allocate_large_block(std::size_t& capacity);

/// Asks for huge pages under the whole huge pages within bytes[0, size) that
/// are still to be touched, where the system lets a program ask; advice only.
void advise_huge_pages(void* bytes, std::size_t size);

/// How many of the bytes from `bytes` on lie before a huge page boundary:
/// those no advice puts in huge pages. 0 where there are none.
std::size_t bytes_before_huge_page(const void* bytes);

/// Faults in, writable and with their contents kept, the whole pages within
/// bytes[0, size), in one call where the system has one; elsewhere nothing
/// (each page is then faulted by its first write).
void prefault_pages(void* bytes, std::size_t size);

/// Readies fresh storage of `capacity` bytes before `held` bytes move in:
/// asks for huge pages under all of it, and faults in at once the pages the
/// move fills and those before the first huge page, which a column fills
/// first; a TextBytes::reserve_fresh preparer.
void prepare_fresh_storage(void* storage, std::size_t capacity, std::size_t held);

/// Moves the sequence into fresh storage of `capacity`, readied by
/// `prepare` before the values held are copied in.
template <typename T>
void move_to_fresh_storage(std::vector<T>& sequence, std::size_t capacity,
                           StoragePreparer prepare = prepare_fresh_storage) {
  std::vector<T> grown;
  grown.reserve(capacity);
  prepare(grown.data(), grown.capacity() * sizeof(T), sequence.size() * sizeof(T));
  grown.assign(sequence.begin(), sequence.end());
  sequence.swap(grown);
}

/// Keeps room for `room` more values past the size: when less is left, the
/// column moves to fresh storage of grown_capacity().
template <typename T>
void keep_room(std::vector<T>& sequence, std::size_t room) {
  if (sequence.capacity() - sequence.size() >= room) return;
  move_to_fresh_storage(sequence, grown_capacity(sequence.capacity(), sequence.size() + room));
}

/// As keep_room, for `values` more strings of `bytes` in all.
void keep_room(StringValues& strings, std::size_t values, std::size_t bytes);

}  // namespace vellumkite
