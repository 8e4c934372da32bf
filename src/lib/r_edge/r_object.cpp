#include "r_edge/r_object.hpp"

namespace vellumkite::r {

namespace {

// A doubly linked pairlist: CAR is the previous cell, CDR the next, TAG the
// protected object. The head and tail sentinels are preserved once.
SEXP preserve_list() {
  static SEXP list = [] {
    SEXP head = safe_r_call([] {
      SEXP made = Rf_cons(R_NilValue, Rf_cons(R_NilValue, R_NilValue));
      R_PreserveObject(made);
      SETCAR(CDR(made), made);
      return made;
    });
    return head;
  }();
  return list;
}

SEXP insert(SEXP object) {
  if (object == R_NilValue) return R_NilValue;
  SEXP head = preserve_list();
  return safe_r_call([&] {
    Rf_protect(object);
    SEXP next = CDR(head);
    SEXP cell = Rf_protect(Rf_cons(head, next));
    SET_TAG(cell, object);
    SETCDR(head, cell);
    SETCAR(next, cell);
    Rf_unprotect(2);
    return cell;
  });
}

void unlink(SEXP cell) noexcept {
  if (cell == R_NilValue) return;
  // Relinking cells allocates nothing and cannot jump.
  std::lock_guard<std::recursive_mutex> lock(r_api_mutex());
  SEXP previous = CAR(cell);
  SEXP next = CDR(cell);
  SETCDR(previous, next);
  SETCAR(next, previous);
  SETCAR(cell, R_NilValue);
  SETCDR(cell, R_NilValue);
  SET_TAG(cell, R_NilValue);
}

}  // namespace

RObject::RObject(SEXP object) : object_(object), cell_(insert(object)) {}

RObject& RObject::operator=(RObject&& other) noexcept {
  if (this != &other) {
    reset();
    object_ = other.object_;
    cell_ = other.cell_;
    other.object_ = R_NilValue;
    other.cell_ = R_NilValue;
  }
  return *this;
}

SEXP RObject::release() {
  SEXP object = object_;
  reset();
  return object;
}

void RObject::reset() {
  unlink(cell_);
  cell_ = R_NilValue;
  object_ = R_NilValue;
}

}  // namespace vellumkite::r
