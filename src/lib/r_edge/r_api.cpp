/*
 * Holds the lazily made lock and unwind token that safe_r_call relies on.
 */
#include "r_edge/r_api.hpp"

namespace vellumkite::r {

std::recursive_mutex& r_api_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

namespace detail {

SEXP make_preserved_unwind_token() {
  SEXP made = R_MakeUnwindCont();
  // R's collector does not scan C++ statics.
  R_PreserveObject(made);
  return made;
}

SEXP unwind_token() {
  static SEXP token = make_preserved_unwind_token();
  return token;
}

}  // namespace detail
}  // namespace vellumkite::r
