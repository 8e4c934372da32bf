// How decoded columns grow: fourfold, ahead of need, rather than double
// when full. Capacity reserved but not yet written costs no memory pages,
// while every reallocation copies and touches the whole column again, which
// doubling would do often enough to cost as much as the parsing.
#pragma once

#include <cstddef>

namespace vellumkite {

inline constexpr std::size_t kColumnGrowth = 4;

}  // namespace vellumkite
