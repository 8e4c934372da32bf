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

/// How fresh storage is readied before the values held move into it, so
/// that the move's own writes fault as the later ones will: advised to be
/// huge pages (the whole of it), or faulted in (the part the move fills).
enum class PageAdvice { kHugePages, kPrefaultHeld };

/// Storage preparers of each advice, as TextBytes::reserve_fresh takes them.
void advise_whole_storage(void* storage, std::size_t capacity, std::size_t held);
void prefault_held_storage(void* storage, std::size_t capacity, std::size_t held);

/// Moves the sequence into fresh storage of `capacity`, readied by `advice`
/// before the values held are copied in.
template <typename T>
void move_to_fresh_storage(std::vector<T>& sequence, std::size_t capacity, PageAdvice advice) {
  std::vector<T> grown;
  grown.reserve(capacity);
  const std::size_t held = sequence.size() * sizeof(T);
  if (advice == PageAdvice::kHugePages) {
    advise_whole_storage(grown.data(), grown.capacity() * sizeof(T), held);
  } else {
    prefault_held_storage(grown.data(), grown.capacity() * sizeof(T), held);
  }
  grown.assign(sequence.begin(), sequence.end());
  sequence.swap(grown);
}

/// Keeps room for `room` more values past the size: when less is left, the
/// column moves to grown_capacity() in huge pages.
template <typename T>
void keep_room(std::vector<T>& sequence, std::size_t room) {
  if (sequence.capacity() - sequence.size() >= room) return;
  move_to_fresh_storage(sequence, grown_capacity(sequence.capacity(), sequence.size() + room),
                        PageAdvice::kHugePages);
}

/// As keep_room, for `values` more strings of `bytes` in all.
void keep_room(StringValues& strings, std::size_t values, std::size_t bytes);

}  // namespace vellumkite
