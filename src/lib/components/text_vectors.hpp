// Character vectors of decoded texts (string values, and int64 values as
// decimal text): a column of few distinct texts makes each of them once, a
// column of many stays lazy and makes its strings when R asks.
#pragma once

#include "r_edge/r_object.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

// The decimal texts of int64 values: coded when few distinct numbers repeat
// (as.numeric() then needs no text), lazy otherwise.
Result<RObject> int64_texts_vector(const Int64Values& values);
// The texts of string values: an ordinary vector when few distinct texts
// repeat, lazy otherwise.
Result<RObject> strings_vector(const StringValues& values);

// The same texts with every string made now, each distinct text once.
Result<RObject> made_int64_texts_vector(const Int64Values& values);
Result<RObject> made_strings_vector(const StringValues& values);

// `texts`, a vector of the above, with NA wherever `valid` is 0, as setting
// those elements to NA in R gives it (a lazy vector makes no string for it).
void mark_missing_texts(SEXP texts, const ValidityFlags& valid);

// A text column as R converts it text by text: list(texts, rows), the
// distinct texts of the valid rows (each an R string made once, in no set
// order) and, per row, the one-based position of its text among them, NA
// where `valid` is 0. Nil when the column is too long for 32-bit positions
// or its first rows hardly repeat, so that R finds them itself.
Result<RObject> text_codes(const StringValues& values, const ValidityFlags& valid);

}  // namespace vellumkite::r
