// RObject: an owning handle that keeps one R object safe from the garbage
// collector. Each handle holds its own cell in a package-wide preserve list,
// so protection is counted per owner: an object held by two handles stays
// protected until both let go, and release is O(1) in any order.
#pragma once

#include "r_edge/r_api.hpp"

namespace vellumkite::r {

class RObject {
 public:
  RObject() = default;
  // Protects `object` (R_NilValue needs no protection). May long-jump only
  // as a C++ exception (UnwindException).
  explicit RObject(SEXP object);
  RObject(const RObject& other) : RObject(other.object_) {}
  RObject(RObject&& other) noexcept : object_(other.object_), cell_(other.cell_) {
    other.object_ = R_NilValue;
    other.cell_ = R_NilValue;
  }
  RObject& operator=(const RObject& other) {
    if (this != &other) *this = RObject(other);
    return *this;
  }
  RObject& operator=(RObject&& other) noexcept;
  ~RObject() { reset(); }

  SEXP get() const { return object_; }
  operator SEXP() const { return object_; }

  // Gives up protection and returns the object: used for the value handed
  // back to R, which needs no protection once returned.
  SEXP release();
  void reset();

 private:
  SEXP object_ = R_NilValue;
  SEXP cell_ = R_NilValue;
};

}  // namespace vellumkite::r
