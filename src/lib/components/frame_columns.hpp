// The columns of a data frame made straight from decoded vector components,
// each in the form the R face asks of it, so that R neither copies a column
// to mark its missing values nor makes texts it converts away: missing
// values are NA already, int64 values that the frame holds as numbers never
// become text, and a text column that R converts (dates, times, bools
// spelled otherwise, factors) comes as its distinct texts and each row's.
#pragma once

#include <vector>

#include "r_edge/r_object.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

// The request, an R list(forms, lazy): one form per component, by name.
//   "double"     float64, or int64 when every valid value has an exact double
//   "integer"    int64 when every valid value is an R integer
//   "logical"    bool
//   "character"  string, or int64 as decimal text, lazy as `lazy` says
//   "codes"      string as list(texts, rows) (see text_codes())
//   "skip"       NULL: a column the frame leaves out
//   "component"  the component as components_to_r() gives it
// A column that does not fit its form (a value with no exact double, a text
// column whose values hardly repeat) comes as its component, for R to convert
// or refuse with its place. A request that does not fit the components is
// an internal fault.
struct FrameRequest {
  enum class Form { kDouble, kInteger, kLogical, kCharacter, kCodes, kSkip, kComponent };
  std::vector<Form> forms;
  bool lazy = true;
};
FrameRequest read_frame_request(SEXP request);

// list(columns, rows): the columns, named as the components, and the number
// of rows. Fails as components_to_r() does; the components are consumed.
Result<RObject> frame_columns_to_r(std::vector<LogicalComponent>&& components,
                                   const FrameRequest& request);

}  // namespace vellumkite::r
