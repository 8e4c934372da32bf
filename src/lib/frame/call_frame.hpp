// The call frame every .Call routine runs in. It protects the arguments,
// runs the body, and turns whatever escapes the body into an R error only
// after the C++ stack has been unwound, so nothing leaks on any path.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "r_edge/interrupts.hpp"
#include "r_edge/r_api.hpp"
#include "r_edge/r_object.hpp"

namespace vellumkite::r {

// An argument of the wrong shape; raised as an R error with its text.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises an R error whose message is exactly `message` (passed as data, so a
// percent sign reaches R unchanged). The text is kept in a process-wide
// buffer that lives until the next error replaces it. Callers must hold no
// objects with destructors: R does not return here.
[[noreturn]] void raise_r_error(std::string_view message);

namespace detail {

// Fills the last-error buffer from the exception in flight and reports
// internal faults through the fault hook; returns R's unwind token when the
// exception is a jump out of R, otherwise nullptr.
SEXP absorb_exception(std::exception_ptr fault, const char* routine_name);
[[noreturn]] void raise_last_error();

}  // namespace detail

template <typename Body, typename... Args>
SEXP call_frame(const char* routine_name, Body&& body, Args... args) {
  SEXP unwind = nullptr;
  {
    // No R call inside the body may jump out for an interrupt: the body
    // takes it at its polls, or R does once the routine has returned.
    InterruptSuspension suspension;
    try {
      RObject result = [&] {
        // Protected for the whole call: the body may build new R objects
        // while it still reads the arguments.
        RObject protected_arguments[] = {RObject(args)..., RObject()};
        (void)protected_arguments;
        return body(args...);
      }();
      return result.release();
    } catch (...) {
      unwind = detail::absorb_exception(std::current_exception(), routine_name);
    }
  }
  // Every destructor of the body has run, the suspension was lifted; only
  // plain values remain.
  if (unwind != nullptr) R_ContinueUnwind(unwind);
  detail::raise_last_error();
}

}  // namespace vellumkite::r
