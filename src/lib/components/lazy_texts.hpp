// Character vectors whose R strings are made only when R asks for them: the
// int64 and string values of decoded components. Their data lives in R
// vectors that the lazy vector holds itself, so R's collector sees that
// memory and frees it with the vector; the library keeps nothing.
//
// Whatever R code does with one sees the vector of made strings: the same
// elements and encodings, identical(), the same serialize() bytes (there is
// no serialized state of our own, so a saved vector reads without this
// package). Asking for the whole data (DATAPTR) makes every string once and
// lets the decoded data go.
#pragma once

#include <R_ext/Rdynload.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "r_edge/r_object.hpp"
#include "vellumkite/component.hpp"

namespace vellumkite::r {

// Registers the classes with R; called once each time R loads the library.
void register_lazy_text_classes(DllInfo* dll);

// The decimal texts of `count` int64 values, copied into R memory.
RObject lazy_int64_texts(const std::int64_t* values, std::size_t count);
// The texts of `values`, copied into R memory.
RObject lazy_strings(const StringValues& values);
// Texts of few distinct values: one made R string per distinct text
// (`levels`, a character vector) and a zero-based code per value (`codes`,
// an integer vector). `level_numbers` holds the int64 value of each level
// (a raw vector, so that as.numeric() needs no text), or is R_NilValue.
RObject coded_texts(const RObject& levels, const RObject& codes, const RObject& level_numbers);

// Marks the values whose `valid` flag is 0 as missing, as setting those
// elements to NA in R would, without making a string: false when `x` is not
// a lazy vector still as it was made.
bool mark_lazy_missing(SEXP x, const ValidityFlags& valid);

// The values of a lazy vector that is still as it was made, read without
// making a string: false when `x` is any other vector (one that was changed,
// or whose strings were made, reads as an ordinary character vector).
bool read_lazy_int64(SEXP x, std::vector<std::int64_t>& out);
bool read_lazy_strings(SEXP x, StringValues& out);

}  // namespace vellumkite::r
