// The R strings of a whole character column, each distinct text made once:
// what a lazy character vector does when R asks for all of its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "r_edge/r_api.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

// Writes the decimal text of `value` ending at `end`; returns its start. The
// smallest value needs 20 characters.
char* format_int64(std::int64_t value, char* end);

// The texts of int64 values, each formatted when asked for into one of two
// buffers in turn: a view stays good until the second call after it, which
// is all the column walks hold (a value and the one it is compared with, or
// the row made and the one fetched ahead).
class Int64Texts {
 public:
  explicit Int64Texts(const std::int64_t* values) : values_(values) {}
  std::string_view operator()(std::size_t i) {
    char* end = buffers_[turn_] + sizeof buffers_[turn_];
    turn_ ^= 1;
    char* start = format_int64(values_[i], end);
    return std::string_view(start, static_cast<std::size_t>(end - start));
  }

 private:
  const std::int64_t* values_;
  char buffers_[2][24];
  std::size_t turn_ = 0;
};

struct Int64Column {
  const std::int64_t* values;
  std::size_t size;
};

// Value i spans bytes [offsets[i], offsets[i + 1]).
struct StringColumn {
  const char* bytes;
  const std::uint64_t* offsets;
  std::size_t size;
};

// Asked every few thousand values; true ends the filling with "interrupted"
// (the caller then drops `out`).
using StopCheck = bool (*)();

// Fill `out`, a character vector of the column's length whose elements are
// all blank, with the column's texts.
Status fill_int64_texts(SEXP out, Int64Column column, StopCheck stop);
Status fill_strings(SEXP out, StringColumn column, StopCheck stop);

}  // namespace vellumkite::r
