#include "r_edge/r_api.hpp"

namespace vellumkite::r {

std::recursive_mutex& r_api_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

namespace detail {

SEXP unwind_token() {
  // Made once and preserved for the life of the process; R only stores the
  // continuation in it.
  static SEXP token = [] {
    SEXP made = R_MakeUnwindCont();
    R_PreserveObject(made);
    return made;
  }();
  return token;
}

}  // namespace detail
}  // namespace vellumkite::r
